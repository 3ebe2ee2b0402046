#pragma once
// The Linux backend of the shell: GTK 3 windows on X11, WebKitGTK views serving the
// embedded pages from the private origin, and a StatusNotifierItem tray icon.
#include <expected>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace shell::gtk {

struct Options {
  // When this environment variable is "1", a line protocol on standard input and
  // output lets tests drive the pages (evaluate script, emit events, list windows).
  std::string test_control_env;
};

// Initialises GTK on X11; an error with a display text when that is impossible.
std::expected<std::unique_ptr<Backend>, std::string> create_backend(const Options& options);

}  // namespace shell::gtk
