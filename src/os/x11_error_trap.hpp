#pragma once
// Collects the X errors of one display connection while it lives (Linux OS layer only).
// Xlib's error handler is process-wide: one trap at a time in the whole process, and the
// errors of every other display go to the previous handler.
#include <X11/Xlib.h>

#include <mutex>

namespace os::x11 {

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // The first error since the trap was set, once the server has seen every request.
  int first_error();

 private:
  std::unique_lock<std::mutex> lock_;
  Display* display_;
};

}  // namespace os::x11
