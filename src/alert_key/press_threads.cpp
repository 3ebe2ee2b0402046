#include "alert_key/press_threads.hpp"

#include <system_error>
#include <thread>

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

AlertPressThreads::AlertPressThreads() : starter_(start_detached) {}

std::expected<void, std::string> AlertPressThreads::start(std::string name, std::function<void()> body) {
  {
    std::scoped_lock lock(mutex_);
    ++running_;
  }
  auto tracked = [this, body = std::move(body)] {
    try {
      body();
    } catch (...) {
    }
    std::scoped_lock lock(mutex_);
    --running_;
    idle_.notify_all();  // under the lock: a waiter may free this object once it returns
  };
  auto started = starter_(std::move(name), std::move(tracked));
  if (!started) {
    std::scoped_lock lock(mutex_);
    --running_;
    idle_.notify_all();
  }
  return started;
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
