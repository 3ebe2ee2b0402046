#include "alert_key/press.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "alert_key/log.hpp"
#include "alert_key/press_threads.hpp"
#include "alert_key/request.hpp"
#include "alert_key/state.hpp"
#include "zelk/contract.hpp"

namespace zelk {

void alert_thread_main(shell::App& app, std::uint64_t press) { send_alert(app, press); }

void on_alert_key_pressed(shell::App& app) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  // The file work of this press's lines waits until the press's thread is on its way;
  // that thread's first line, made meanwhile, is then written here too.
  AlertLogHold hold(app);
  const std::uint64_t press = state->press_counter.fetch_add(1) + 1;
  write_alert_log(app, press, "key pressed");
  auto started = alert_press_threads(app).start(fmt::format("alert-{}", press),
                                                [&app, press] { alert_thread_main(app, press); });
  if (!started) {
    write_alert_log(app, press, fmt::format("thread failed ({}), sending inline", started.error()));
    send_alert(app, press);
  }
  auto sent = app.emit_to(contract::window::main, contract::event::alert_key, nlohmann::ordered_json(AlertKeyPayload{press, "pressed"}));
  write_alert_log(app, press, sent ? "page notified: pressed" : "page notify FAILED: pressed");
}

void on_alert_key_released(shell::App& app) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  const std::uint64_t press = state->press_counter.load();
  write_alert_log(app, press, "key released");
  auto sent = app.emit_to(contract::window::main, contract::event::alert_key, nlohmann::ordered_json(AlertKeyPayload{press, "released"}));
  write_alert_log(app, press, sent ? "page notified: released" : "page notify FAILED: released");
}

}  // namespace zelk
