#pragma once
// The per-press alert threads: started detached, counted, so a shutdown can wait for them.
// A thread is made ready for the next press ahead of it, so a press only wakes it.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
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
  ~AlertPressThreads();

  // Runs body on a detached thread of this name: the ready one when there is one, else a
  // new one. The system's text when no thread can be had.
  std::expected<void, std::string> start(std::string name, std::function<void()> body);
  // Makes a thread ready for the next start, when none is. It waits, named "alert-next".
  void prepare();
  // Ready threads made from now on also wake when this descriptor turns readable (the
  // hotkey service's event hint) and stay awake a moment: a press's thread then starts
  // without waiting to be woken. -1: no hint.
  void set_wake_hint(int fd);
  // The ready thread, if any, ends; later threads come from `starter`.
  void set_starter(Starter starter);
  // Waits until no press thread is running; false on time-out. For an orderly shutdown.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  struct Ready;
  struct WakeHint;
  std::function<void()> tracked(std::function<void()> body);

  Starter starter_;
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned running_ = 0;
  std::shared_ptr<Ready> ready_;  // the thread waiting for the next press
  bool preparing_ = false;
  unsigned starter_generation_ = 0;  // a thread made with a replaced starter is not kept
  std::shared_ptr<WakeHint> wake_hint_;  // our own duplicate of the descriptor
  int wake_hint_source_ = -1;
};

AlertPressThreads& alert_press_threads(shell::App& app);

}  // namespace zelk
