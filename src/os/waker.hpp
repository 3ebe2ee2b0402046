#pragma once
// Linux only: an eventfd that wakes a thread waiting in poll or epoll.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace os {

struct Waker {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // -1 when none could be made
  Waker() = default;
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  ~Waker() {
    if (fd >= 0) close(fd);
  }
  void wake() const {
    if (fd < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
  }
};

}  // namespace os
