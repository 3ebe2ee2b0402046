#include "alert_key/press_threads.hpp"

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "os/thread_name.hpp"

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
}  // namespace

namespace {
[[gnu::noinline]] void prefault() {
  volatile char pad[256 * 1024];
  for (std::size_t i = 0; i < sizeof pad; i += 4096) pad[i] = 0;
}
}  // namespace

// A thread waiting for one job; it ends after that job, or when retired.
struct AlertPressThreads::Ready {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::pair<std::string, std::function<void()>>> job;
  bool retired = false;

  void wait_and_run() {
    prefault();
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
  void hand(std::string name, std::function<void()> body) {
    {
      std::scoped_lock lock(mutex);
      job.emplace(std::move(name), std::move(body));
    }
    wake.notify_one();
  }
  void retire() {
    {
      std::scoped_lock lock(mutex);
      retired = true;
    }
    wake.notify_one();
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
  {
    std::scoped_lock lock(mutex_);
    if (ready_ || preparing_) return;
    preparing_ = true;
    starter = starter_;
    generation = starter_generation_;
  }
  auto ready = std::make_shared<Ready>();
  auto started = starter("alert-next", [ready] { ready->wait_and_run(); });
  std::scoped_lock lock(mutex_);
  preparing_ = false;
  if (started && !ready_ && generation == starter_generation_) ready_ = std::move(ready);
  else if (started) ready->retire();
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
