/*
 * Maps known settings addresses to GNOME panels and starts the control centre for them.
 * open_settings_page looks the address up in the table, searches PATH for the program and launches
 * it detached. If that fails, it hands the opener either the autostart folder as a file URI or the
 * address unchanged.
 */
#include "os/settings_pages.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os/known_folders.hpp"

namespace os {

namespace {
namespace fs = std::filesystem;

struct Page {
  std::string_view address;
  const char* panel;  // of gnome-control-center
  bool autostart_folder;  // the fallback without that program
};
constexpr Page pages[] = {
    {"ms-settings:startupapps", "applications", true},
    {"ms-settings:privacy-microphone", "privacy", false},
    {"ms-settings:appsfeatures", "applications", false},
};

std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // Relative entries are skipped, and so are empty ones, which stand for the current folder: the
    // program found must not depend on where this process runs.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir + "/" + name;
      struct stat st{};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

// Starts the program detached (its own session, reaped by init) and does not wait for it.
bool start_detached(const std::string& program, const char* arg) {
  // Built before the fork, so the child needs no allocation, which could deadlock if another
  // thread held the heap's lock at that moment.
  const char* argv[] = {program.c_str(), arg, nullptr};
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    // The second fork lets the middle process end at once. The program is then an orphan, so this
    // process never has to wait for it and gets no zombie.
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // True means that the second fork worked. An execv that fails ends the grandchild with 127,
  // which is not seen here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string file_uri(const fs::path& p) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 as an index. A space (0x20)
  // becomes %20, and a two-byte UTF-8 letter becomes two escapes.
  for (unsigned char c : p.string()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}
}  // namespace

std::expected<void, std::string> open_settings_page(std::string_view address, const AddressOpener& opener) {
  for (const auto& page : pages) {
    if (page.address != address) continue;
    if (auto settings = find_program("gnome-control-center"); !settings.empty() && start_detached(settings, page.panel))
      return {};
    if (page.autostart_folder) {
      if (auto config = roaming_app_data()) {
        auto folder = *config / "autostart";
        std::error_code ec;
        // The folder may not exist yet on a new account. An error is not reported here; the
        // opener's answer is the result.
        fs::create_directories(folder, ec);
        return opener(file_uri(folder));
      }
    }
    // A known page with no panel started and no folder to show ends up with the opener, like an
    // unknown address.
    break;
  }
  return opener(address);
}

}  // namespace os
