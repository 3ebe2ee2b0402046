#pragma once
// The asynchronous runtime: `workers` run the task commands (C++20 coroutines),
// `blocking` runs file, network and child-process work that tasks wait for.
#include <expected>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

namespace shell {

// The text a task sees when its blocking job failed.
std::string join_error_text(std::string_view what);

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& workers() { return workers_; }
  asio::io_context& blocking() { return blocking_; }

  // Starts a coroutine on the workers; it runs on its own.
  template <class Factory>
  void spawn(Factory&& make) {
    asio::co_spawn(workers_, std::forward<Factory>(make), asio::detached);
  }
  // The same, one after another in the order of these calls: each starts once the one
  // before it has ended or waits for something.
  template <class Factory>
  void spawn_in_order(Factory&& make) {
    asio::co_spawn(in_order_, std::forward<Factory>(make), asio::detached);
  }

  // Runs fn on the blocking pool and resumes the awaiting task with its result,
  // or with a join error when fn threw. The awaiting worker is not held.
  //
  //
  // The job must be a named object (it is copied): g++ 12 destroys the temporaries of a
  // co_await expression twice, so `co_await run_blocking([captures] {...})` would free
  // the captures twice. Write `auto job = [...] {...}; co_await run_blocking(job);`.
  template <class Fn, class F = std::decay_t<Fn>, class R = std::invoke_result_t<F&>>
  asio::awaitable<std::expected<R, std::string>> run_blocking(Fn&& fn) {
    static_assert(std::is_lvalue_reference_v<Fn>,
                  "run_blocking: pass a named job; a temporary in co_await is destroyed twice");
    using Out = std::expected<R, std::string>;
    auto initiate = [this](auto handler, F job) {
      asio::post(blocking_, [handler = std::move(handler), job = std::move(job)]() mutable {
        Out out = run_caught(job);
        auto ex = asio::get_associated_executor(handler);
        asio::dispatch(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
          std::move(handler)(std::move(out));
        });
      });
    };
    return asio::async_initiate<const asio::use_awaitable_t<>, void(Out)>(
        std::move(initiate), asio::use_awaitable, F(fn));
  }

 private:
  template <class F, class R = std::invoke_result_t<F&>>
  static std::expected<R, std::string> run_caught(F& job) {
    try {
      return job();
    } catch (const std::exception& e) {
      return std::unexpected(join_error_text(e.what()));
    } catch (...) {
      return std::unexpected(join_error_text("unknown error"));
    }
  }

  void start(asio::io_context& ctx, unsigned count, const char* name);

  asio::io_context workers_;
  asio::io_context blocking_;
  asio::executor_work_guard<asio::io_context::executor_type> workers_guard_;
  asio::executor_work_guard<asio::io_context::executor_type> blocking_guard_;
  asio::strand<asio::io_context::executor_type> in_order_;
  std::vector<std::thread> threads_;
};

}  // namespace shell
