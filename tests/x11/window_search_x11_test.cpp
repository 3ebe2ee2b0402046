// The search for another copy's overlay among the X11 top-level windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/window_search.hpp"
#include "private_display.hpp"

namespace {

// Checks the search that reports whether a different process owns a window with a given title. A
// table lists sets of fake windows with the expected answer; each row creates its windows over its
// own connection, runs the search and destroys them again. A second test points DISPLAY elsewhere
// and expects a plain "not found".
struct Fake {
  std::string title;
  long pid;  // 0: no _NET_WM_PID
  bool framed;  // inside a window manager's frame
  bool legacy_name;  // WM_NAME only, no _NET_WM_NAME
};

Window make(Display* d, const Fake& f) {
  Window root = DefaultRootWindow(d);
  // The frame gets neither title nor process id, so the search has to look below the root's direct
  // children to find the window inside.
  Window parent = f.framed ? XCreateSimpleWindow(d, root, 0, 0, 400, 700, 0, 0, 0) : root;
  Window w = XCreateSimpleWindow(d, parent, 0, 0, 380, 640, 0, 0, 0);
  if (f.legacy_name) {
    XStoreName(d, w, f.title.c_str());
  } else {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(f.title.data()),
                    static_cast<int>(f.title.size()));
  }
  if (f.pid) {
    // Xlib reads format 32 data as an array of longs, even where a long has 64 bits, so a 32-bit
    // variable would be wrong here.
    unsigned long pid = static_cast<unsigned long>(f.pid);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  XMapWindow(d, parent == root ? w : parent);
  // The search does not use this connection, so the requests must have reached the server before
  // it looks.
  XSync(d, False);
  // Returns the outermost window, since destroying it takes the framed child along.
  return parent == root ? w : parent;
}

TEST(WindowSearchX11, AnotherProcessesOverlay) {
  // The second id only has to differ from ours.
  const long self = getpid(), other = self + 1000;
  const std::string title = "VORN ZELK Overlay";
  struct Row {
    const char* what;
    std::vector<Fake> windows;
    bool found;
  };
  // The title must match exactly, so one trailing space is a miss, and a window without a process
  // id does not count as another process's.
  const std::vector<Row> rows = {
      {"no windows", {}, false},
      {"only our own overlay", {{title, self, false, false}}, false},
      {"another process's overlay", {{title, self, false, false}, {title, other, false, false}}, true},
      {"inside a frame", {{title, other, true, false}}, true},
      {"a legacy name", {{title, other, false, true}}, true},
      {"no process id", {{title, 0, false, false}}, false},
      {"another title", {{"VORN ZELK", other, false, false}, {title + " ", other, false, false}}, false},
  };
  PrivateDisplay display;
  // Held for the whole test: a server whose last client leaves resets, refusing connections meanwhile.
  Display* keeper = XOpenDisplay(nullptr);
  ASSERT_NE(keeper, nullptr);
  for (const auto& r : rows) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<Window> made;
    for (const auto& f : r.windows) made.push_back(make(d, f));
    EXPECT_EQ(os::other_process_window_exists(title), r.found) << r.what;
    // Gone before the next row looks.
    for (Window w : made) XDestroyWindow(d, w);
    XSync(d, False);
    XCloseDisplay(d);
  }
  XCloseDisplay(keeper);
}

TEST(WindowSearchX11, NoDisplayFindsNothing) {
  const char* old = getenv("DISPLAY");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  setenv("DISPLAY", ":9999", 1);
  EXPECT_FALSE(os::other_process_window_exists("VORN ZELK Overlay"));
  // The environment belongs to the whole process, so later tests would inherit the changed value.
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace
