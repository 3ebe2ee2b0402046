#pragma once
// The main thread's event loop, as services below the shell use it.
#include <functional>

namespace os {

struct MainLoop {
  // Runs a function on the main thread and returns at once.
  std::function<void(std::function<void()>)> post;
  // Whether the caller is the main thread.
  std::function<bool()> is_current;
  // Calls on_readable on the main thread whenever fd has data to read, until the
  // answered function is called (on the main thread). The descriptor stays the caller's.
  std::function<std::function<void()>(int fd, std::function<void()> on_readable)> watch;
};

}  // namespace os
