#include "alert_key/shortcut.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "alert_key/log.hpp"
#include "alert_key/request.hpp"
#include "alert_key/state.hpp"
#include "os/hotkey.hpp"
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

std::expected<void, std::string> alert_set_shortcut(shell::App& app, std::string_view shortcut) {
  auto* service = app.state<os::HotkeyService>();
  if (!service) return std::unexpected(std::string("the hotkey service is not available"));
  if (auto r = service->unregister_all(); !r) return std::unexpected(r.error());
  const std::string text(shortcut);
  auto r = service->register_shortcut(
      text, [&app, text] { alert_shortcut_handler(app, text, AlertKeyEvent::pressed); },
      [&app, text] { alert_shortcut_handler(app, text, AlertKeyEvent::released); });
  if (!r) {
    write_alert_log(app, 0, fmt::format("shortcut NOT registered: {}: {}", text, r.error()));
    return std::unexpected(r.error());
  }
  write_alert_log(app, 0, fmt::format("shortcut registered: {}", text));
  return {};
}

void alert_shortcut_handler(shell::App& app, std::string_view, AlertKeyEvent event) {
  if (event == AlertKeyEvent::pressed) on_alert_key_pressed(app);
  else on_alert_key_released(app);
}

void alert_thread_main(shell::App& app, std::uint64_t press) { send_alert(app, press); }

void on_alert_key_pressed(shell::App& app) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  const std::uint64_t press = state->press_counter.fetch_add(1) + 1;
  write_alert_log(app, press, "key pressed");
  auto started = alert_press_threads(app).start(fmt::format("alert-{}", press),
                                                [&app, press] { alert_thread_main(app, press); });
  if (!started) {
    write_alert_log(app, press, fmt::format("thread failed ({}), sending inline", started.error()));
    send_alert(app, press);
  }
  auto sent = app.emit_to("main", "alert-key", nlohmann::ordered_json(AlertKeyPayload{press, "pressed"}));
  write_alert_log(app, press, sent ? "page notified: pressed" : "page notify FAILED: pressed");
}

void on_alert_key_released(shell::App& app) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  const std::uint64_t press = state->press_counter.load();
  write_alert_log(app, press, "key released");
  auto sent = app.emit_to("main", "alert-key", nlohmann::ordered_json(AlertKeyPayload{press, "released"}));
  write_alert_log(app, press, sent ? "page notified: released" : "page notify FAILED: released");
}

}  // namespace zelk
