/*
 * Finds the two paths from the environment, the password database and /proc, and returns failures
 * as text.
 */
#include "os/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace os {

std::expected<std::filesystem::path, std::string> roaming_app_data() {
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    // Asked only when HOME is unset or empty. The text belongs to getpwuid's static storage, so it
    // is copied into a path before another lookup can replace it.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
  }
  if (!home || !*home) return std::unexpected(std::string("no home folder is known for this user"));
  return std::filesystem::path(home) / ".config";
}

std::expected<std::filesystem::path, std::string> executable_path() {
  std::error_code ec;
  // The kernel keeps this link pointing at the running program, whatever argv[0] or the current
  // folder says.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the executable: " + ec.message());
  return p;
}

}  // namespace os
