#pragma once
// The per-press alert threads: started detached, counted, so a shutdown can wait for them.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "shell/app.hpp"

namespace zelk {

// Managed state, created on first use. `start` may be replaced (tests make thread
// creation fail through it).
class AlertPressThreads {
 public:
  using Starter = std::function<std::expected<void, std::string>(std::string name, std::function<void()> body)>;
  AlertPressThreads();

  // Starts a detached thread with this name; the system's text when it cannot.
  std::expected<void, std::string> start(std::string name, std::function<void()> body);
  void set_starter(Starter starter) { starter_ = std::move(starter); }
  // Waits until no press thread is running; false on time-out. For an orderly shutdown.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  Starter starter_;
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned running_ = 0;
};

AlertPressThreads& alert_press_threads(shell::App& app);

}  // namespace zelk
