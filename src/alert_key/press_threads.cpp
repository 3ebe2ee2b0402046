#include "alert_key/press_threads.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>
#endif

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "os/thread_name.hpp"
#ifdef __linux__
#include "os/waker.hpp"
#endif

namespace zelk {

namespace {
std::expected<void, std::string> start_detached(std::string name, std::function<void()> body) {
  try {
    std::thread([name = std::move(name), body = std::move(body)] {
      os::set_current_thread_name(name);
      body();
    }).detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// The main thread hands a press over some tens of microseconds after the key's event.
constexpr auto awake_after_hint = std::chrono::microseconds(300);

// The stack a press's road touches, faulted in while nothing waits on it.
[[gnu::noinline]] void prefault() {
  volatile char pad[256 * 1024];
  for (std::size_t i = 0; i < sizeof pad; i += 4096) pad[i] = 0;
}
}  // namespace

// A duplicate of the hint's descriptor, closed when no ready thread waits on it any more.
struct AlertPressThreads::WakeHint {
  explicit WakeHint(int descriptor) : fd(descriptor) {}
  WakeHint(const WakeHint&) = delete;
  WakeHint& operator=(const WakeHint&) = delete;
  int fd;
  ~WakeHint() {
#ifdef __linux__
    close(fd);
#endif
  }
};

// A thread waiting for one job; it ends after that job, or when retired.
struct AlertPressThreads::Ready {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::pair<std::string, std::function<void()>>> job;
  bool retired = false;
  std::atomic<bool> called{false};  // a job or the retirement is there
  std::shared_ptr<WakeHint> hint;
#ifdef __linux__
  std::optional<os::Waker> signal;  // beside the hint, woken with each call
#endif

  explicit Ready(std::shared_ptr<WakeHint> wake_hint) {
#ifdef __linux__
    if (wake_hint) {
      signal.emplace();
      if (signal->fd >= 0) hint = std::move(wake_hint);
    }
#else
    (void)wake_hint;
#endif
  }

  void wait_and_run() {
    prefault();
    wait_for_call();
    std::pair<std::string, std::function<void()>> taken;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return job || retired; });
      if (!job) return;
      taken = std::move(*job);
    }
    os::set_current_thread_name(taken.first);
    taken.second();
  }

  // With a hint: awake with the main thread when the window system sends an event, and
  // for a moment after it, so a press's job is taken the moment it comes.
  void wait_for_call() {
#ifdef __linux__
    if (!hint) return;
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event on_hint{EPOLLIN | EPOLLET, {.u32 = 1}}, on_signal{EPOLLIN, {.u32 = 2}};
    if (ep < 0 || epoll_ctl(ep, EPOLL_CTL_ADD, hint->fd, &on_hint) != 0 ||
        epoll_ctl(ep, EPOLL_CTL_ADD, signal->fd, &on_signal) != 0) {
      if (ep >= 0) close(ep);
      return;  // the condition variable alone
    }
    while (!called.load(std::memory_order_acquire)) {
      epoll_event got[2];
      const int n = epoll_wait(ep, got, 2, -1);
      bool hinted = false;
      for (int i = 0; i < n; ++i) hinted |= got[i].data.u32 == 1;
      if (!hinted) continue;
      const auto until = std::chrono::steady_clock::now() + awake_after_hint;
      while (!called.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
    }
    close(ep);
#endif
  }

  void call(const std::function<void()>& change) {
    {
      std::scoped_lock lock(mutex);
      change();
      called.store(true, std::memory_order_release);
    }
    wake.notify_one();
#ifdef __linux__
    if (signal) signal->wake();
#endif
  }
  void hand(std::string name, std::function<void()> body) {
    call([&] { job.emplace(std::move(name), std::move(body)); });
  }
  void retire() {
    call([&] { retired = true; });
  }
};

AlertPressThreads::AlertPressThreads() : starter_(start_detached) {}

AlertPressThreads::~AlertPressThreads() {
  if (ready_) ready_->retire();
}

std::function<void()> AlertPressThreads::tracked(std::function<void()> body) {
  return [this, body = std::move(body)] {
    try {
      body();
    } catch (...) {
    }
    // The press is sent: now is the time to make its successor ready.
    prepare();
    std::scoped_lock lock(mutex_);
    --running_;
    idle_.notify_all();  // under the lock: a waiter may free this object once it returns
  };
}

std::expected<void, std::string> AlertPressThreads::start(std::string name, std::function<void()> body) {
  std::shared_ptr<Ready> ready;
  {
    std::scoped_lock lock(mutex_);
    ++running_;
    ready = std::exchange(ready_, nullptr);
  }
  if (ready) {
    ready->hand(std::move(name), tracked(std::move(body)));
    return {};
  }
  auto started = starter_(std::move(name), tracked(std::move(body)));
  if (!started) {
    std::scoped_lock lock(mutex_);
    --running_;
    idle_.notify_all();
  }
  return started;
}

void AlertPressThreads::prepare() {
  Starter starter;
  unsigned generation = 0;
  std::shared_ptr<WakeHint> hint;
  {
    std::scoped_lock lock(mutex_);
    if (ready_ || preparing_) return;
    preparing_ = true;
    starter = starter_;
    generation = starter_generation_;
    hint = wake_hint_;
  }
  auto ready = std::make_shared<Ready>(hint);
  auto started = starter("alert-next", [ready] { ready->wait_and_run(); });
  std::scoped_lock lock(mutex_);
  preparing_ = false;
  if (started && !ready_ && generation == starter_generation_) ready_ = std::move(ready);
  else if (started) ready->retire();
}

void AlertPressThreads::set_wake_hint(int fd) {
  std::scoped_lock lock(mutex_);
  if (fd == wake_hint_source_) return;
  wake_hint_source_ = fd;
  wake_hint_.reset();
#ifdef __linux__
  // Our own duplicate: the service may close its descriptor while a thread waits on ours.
  if (fd >= 0)
    if (int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0); copy >= 0) wake_hint_ = std::make_shared<WakeHint>(copy);
#endif
}

void AlertPressThreads::set_starter(Starter starter) {
  std::shared_ptr<Ready> ready;
  {
    std::scoped_lock lock(mutex_);
    starter_ = std::move(starter);
    ++starter_generation_;
    ready = std::exchange(ready_, nullptr);
  }
  if (ready) ready->retire();
}

bool AlertPressThreads::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [&] { return running_ == 0; });
}

AlertPressThreads& alert_press_threads(shell::App& app) {
  if (auto* t = app.state<AlertPressThreads>()) return *t;
  app.states().manage(std::make_shared<AlertPressThreads>());  // a racing first use keeps one
  return *app.state<AlertPressThreads>();
}

}  // namespace zelk
