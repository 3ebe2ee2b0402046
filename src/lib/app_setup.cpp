#include "lib/app_setup.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "alert_key/state.hpp"
#include "lib/launch_settings.hpp"
#include "platform/install_info.hpp"
#include "voice/state.hpp"

namespace zelk {

double overlay_x(const std::optional<shell::MonitorInfo>& primary) {
  if (!primary || primary->scale <= 0) return overlay_default_x;
  double x = primary->width / primary->scale;
  x -= overlay_width;
  x -= overlay_margin;
  return x;
}

shell::WindowSettings overlay_settings(double x) {
  shell::WindowSettings s;
  s.label = std::string(overlay_label);
  s.page = "overlay.html";
  s.title = overlay_window_title;
  s.width = overlay_width;
  s.height = overlay_height;
  s.x = x;
  s.y = overlay_margin;
  s.resizable = false;
  s.visible = true;
  s.transparent = true;
  s.decorations = false;
  s.always_on_top = true;
  s.focus = false;
  s.skip_taskbar = true;
  s.shadow = false;
  return s;
}

bool started_by_system(std::span<const std::string> args) {
  return std::ranges::find(args, autostart_arg) != args.end();
}

std::expected<void, std::string> check_managed_states(const shell::App& app) {
  // The features look their state up at each press or call; one missing is a fault of
  // the start-up, found here rather than as a press that does nothing.
  struct Needed {
    bool present;
    std::string_view name;
  };
  const Needed needed[] = {
      {app.state<AlertKeyState>() != nullptr, "AlertKeyState"},
      {app.state<VoiceState>() != nullptr, "VoiceState"},
  };
  for (const auto& n : needed)
    if (!n.present) return std::unexpected(fmt::format("start-up fault: the managed state {} is missing", n.name));
  return {};
}

std::expected<void, std::string> setup_app(shell::App& app) {
  if (auto states = check_managed_states(app); !states) return states;
  const auto settings = overlay_settings(overlay_x(app.primary_monitor()));
  auto overlay = app.create_window(settings);
  if (!overlay) return std::unexpected(overlay.error());
  if (auto r = overlay->set_ignore_cursor_events(true); !r) return r;
  (void)overlay->set_size(settings.width, settings.height);
  (void)overlay->set_position(*settings.x, *settings.y);

  if (app.config().default_icon.rgba.empty()) throw std::logic_error("missing default window icon");
  shell::TraySettings tray;
  tray.icon = &app.config().default_icon;
  tray.tooltip = "VORN ZELK";
  tray.menu = {{"show", "Show"}, {"quit", "Quit"}};
  tray.menu_on_left_click = false;
  tray.on_menu = [&app](std::string_view id) { on_tray_menu_event(app, id); };
  tray.on_click = [&app](const shell::TrayClick& c) { on_tray_icon_event(app, c); };
  if (auto r = app.create_tray(std::move(tray)); !r) return r;

  const bool minimized = read_start_minimized(app);
  if (!(started_by_system(app.args()) && minimized)) show_main_window(app);

  if (auto main = app.window(main_label)) {
    main->on_event([w = *main](shell::WindowEvent e) { return on_main_window_event(w, e); });
  }
  return {};
}

void show_main_window(shell::App& app) {
  auto main = app.window(main_label);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

void on_tray_menu_event(shell::App& app, std::string_view id) {
  if (id == "show") show_main_window(app);
  else if (id == "quit") app.exit(0);
}

void on_tray_icon_event(shell::App& app, const shell::TrayClick& click) {
  if (click.button == shell::TrayClick::Button::left && click.up) show_main_window(app);
}

bool on_main_window_event(const shell::Window& window, shell::WindowEvent event) {
  if (event != shell::WindowEvent::close_requested) return false;
  (void)window.hide();
  return true;
}

}  // namespace zelk
