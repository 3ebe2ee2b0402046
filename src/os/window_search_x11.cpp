#include "os/window_search.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os/x11_error_trap.hpp"

namespace os {

namespace {
struct Search {
  Display* d;
  std::string title;
  Atom net_wm_name, utf8, net_wm_pid;
  unsigned long self;

  std::string name_of(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) ==
            Success &&
        data && type == utf8 && format == 8)
      name.assign(reinterpret_cast<char*>(data), count);
    else if (char* legacy = nullptr; XFetchName(d, w, &legacy) && legacy) {
      name = legacy;
      XFree(legacy);
    }
    if (data) XFree(data);
    return name;
  }

  unsigned long pid_of(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(d, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &rest, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
      pid = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
  }

  // The root's children and, below a window manager's frames, their children.
  bool walk(Window w, int depth) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    std::unique_ptr<Window, int (*)(void*)> hold(children, XFree);
    for (unsigned i = 0; i < count; ++i) {
      Window c = children[i];
      if (name_of(c) == title) {
        unsigned long pid = pid_of(c);
        if (pid != 0 && pid != self) return true;
      }
      if (depth > 1 && walk(c, depth - 1)) return true;
    }
    return false;
  }
};
}  // namespace

bool other_process_window_exists(std::string_view title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool found;
  {
    // Windows may go away while they are read; their errors are ignored.
    x11::ErrorTrap trap(d);
    Search s{d, std::string(title), XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
             XInternAtom(d, "_NET_WM_PID", False), static_cast<unsigned long>(::getpid())};
    found = s.walk(DefaultRootWindow(d), 3);
  }
  XCloseDisplay(d);
  return found;
}

}  // namespace os
