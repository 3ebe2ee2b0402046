/*
 * Runs two thread pools, one for coroutines and one for blocking jobs, from construction until the
 * destructor joins them.
 */
#include "shell/runtime.hpp"

#include <fmt/format.h>

#include "os/thread_name.hpp"

namespace shell {

std::string join_error_text(std::string_view what) {
  return fmt::format("task failed: {}", what);
}

Runtime::Runtime(unsigned workers, unsigned blocking)
    : workers_guard_(asio::make_work_guard(workers_)),
      blocking_guard_(asio::make_work_guard(blocking_)),
      in_order_(asio::make_strand(workers_)) {
  // A count of 0 still gives one thread, since a pool without threads would never run its work.
  start(workers_, workers ? workers : 1, "rt-worker");
  start(blocking_, blocking ? blocking : 1, "rt-blocking");
}

void Runtime::start(asio::io_context& ctx, unsigned count, const char* name) {
  for (unsigned i = 0; i < count; ++i) {
    threads_.emplace_back([&ctx, name, i] {
      os::set_current_thread_name(fmt::format("{}-{}", name, i));
      for (;;) {
        try {
          ctx.run();
          return;
        } catch (...) {
          // A handler that throws must not take the pool down with it.
        }
      }
    });
  }
}

// Stopping abandons handlers not yet started, while join waits for those running. It must not run
// on a pool thread, which cannot join itself.
Runtime::~Runtime() {
  workers_guard_.reset();
  blocking_guard_.reset();
  workers_.stop();
  blocking_.stop();
  for (auto& t : threads_) t.join();
}

}  // namespace shell
