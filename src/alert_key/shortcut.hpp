#pragma once
// The alert key: its registration with the hotkey service and what a press and a
// release do.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/record.hpp"
#include "shell/app.hpp"

namespace zelk {

struct AlertKeyPayload {
  std::uint64_t press_id = 0;
  std::string state;  // "pressed" or "released"
};
ZELK_RECORD(AlertKeyPayload, press_id, state)

enum class AlertKeyEvent { pressed, released };

// The per-press threads. Managed state, created on first use. `start` may be
// replaced (tests make thread creation fail through it).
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

// The command body: replaces the registered shortcut by `shortcut`.
std::expected<void, std::string> alert_set_shortcut(shell::App& app, std::string_view shortcut);

void alert_shortcut_handler(shell::App& app, std::string_view shortcut, AlertKeyEvent event);
void on_alert_key_pressed(shell::App& app);
void on_alert_key_released(shell::App& app);
// The body of the thread "alert-{press}".
void alert_thread_main(shell::App& app, std::uint64_t press);

}  // namespace zelk
