#include "alert_key/shortcut.hpp"

#include <fmt/format.h>

#include "alert_key/log.hpp"
#include "alert_key/press.hpp"
#include "alert_key/press_threads.hpp"
#include "os/hotkey.hpp"

namespace zelk {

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
  alert_press_threads(app).set_wake_hint(service->event_hint());
  alert_press_threads(app).prepare();
  return {};
}

void alert_shortcut_handler(shell::App& app, std::string_view, AlertKeyEvent event) {
  if (event == AlertKeyEvent::pressed) on_alert_key_pressed(app);
  else on_alert_key_released(app);
}

}  // namespace zelk
