#pragma once
// The window backend of this build; the build's source list picks its implementation.
#include <expected>
#include <memory>
#include <string>

#include "shell/app.hpp"

namespace shell {

struct BackendOptions {
  // When this environment variable is "1" and the build has the test control, a line
  // protocol on standard input and output lets tests drive the pages. Empty: never.
  std::string test_control_env;
};

// The backend, or a display text when the window system cannot be had.
std::expected<std::unique_ptr<Backend>, std::string> create_backend(const BackendOptions& options);

}  // namespace shell
