#include "os/x11_error_trap.hpp"

namespace os::x11 {

namespace {
std::mutex trap_mutex;
Display* trap_display = nullptr;
int trap_code = 0;
XErrorHandler trap_previous = nullptr;

int trap_handler(Display* d, XErrorEvent* e) {
  if (d == trap_display) {
    if (trap_code == 0) trap_code = e->error_code;
    return 0;
  }
  return trap_previous ? trap_previous(d, e) : 0;
}
}  // namespace

ErrorTrap::ErrorTrap(Display* d) : lock_(trap_mutex), display_(d) {
  XSync(d, False);  // earlier requests' errors are not ours to catch
  trap_display = d;
  trap_code = 0;
  trap_previous = XSetErrorHandler(trap_handler);
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(trap_previous);
  trap_display = nullptr;
  trap_previous = nullptr;
}

int ErrorTrap::first_error() {
  XSync(display_, False);
  return trap_code;
}

}  // namespace os::x11
