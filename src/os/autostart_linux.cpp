#include "os/autostart.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "os/desktop_entry.hpp"
#include "os/files.hpp"
#include "os/known_folders.hpp"

namespace os {

namespace {
namespace fs = std::filesystem;

// $XDG_CONFIG_HOME/autostart/<name>.desktop
std::expected<fs::path, std::string> entry_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return std::unexpected("an autostart entry cannot be named " + name);
  auto config = roaming_app_data();
  if (!config) return std::unexpected(config.error());
  return *config / "autostart" / (name + ".desktop");
}

std::string errno_text(int e) { return std::system_category().message(e); }
}  // namespace

std::expected<bool, std::string> Autostart::is_enabled() const {
  auto path = entry_path(name_);
  if (!path) return std::unexpected(path.error());
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) return false;
    return std::unexpected(errno_text(e));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return std::unexpected(errno_text(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  auto keys = desktop_entry_keys(text);
  auto is = [&](std::string_view key, std::string_view value) {
    auto it = keys.find(key);
    return it != keys.end() && it->second == value;
  };
  return !is("Hidden", "true") && !is("X-GNOME-Autostart-enabled", "false");
}

std::expected<void, std::string> Autostart::enable() const {
  auto path = entry_path(name_);
  if (!path) return std::unexpected(path.error());
  std::vector<std::string> argv{program_.string()};
  argv.insert(argv.end(), args_.begin(), args_.end());
  auto exec = desktop_exec_value(argv);
  if (!exec) return std::unexpected(exec.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::string file = "[Desktop Entry]\nType=Application\nName=" + name_ + "\nExec=" + *exec + "\n";
  return write_file_replacing(*path, file);
}

std::expected<void, std::string> Autostart::disable() const {
  auto path = entry_path(name_);
  if (!path) return std::unexpected(path.error());
  if (::unlink(path->c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace os
