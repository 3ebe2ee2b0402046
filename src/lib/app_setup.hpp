#pragma once
// The setup hook: the overlay window and its settings, the tray icon and menu, the start-minimised
// decision, and the main window that hides on close.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "zelk/contract.hpp"

namespace zelk {

inline constexpr std::string_view main_label = contract::window::main;
inline constexpr std::string_view overlay_label = contract::window::overlay;
inline constexpr std::string_view autostart_arg = "--autostart";

// The overlay's geometry, logical pixels: its size, its margin to the primary monitor's
// top and right edges, and its left edge when the monitor is unknown.
inline constexpr double overlay_width = 380;
inline constexpr double overlay_height = 640;
inline constexpr double overlay_margin = 24;
inline constexpr double overlay_default_x = 1920 - overlay_width - overlay_margin;

// The overlay's left edge: overlay_margin to the primary monitor's right edge.
double overlay_x(const std::optional<shell::MonitorInfo>& primary);
shell::WindowSettings overlay_settings(double x);
// Started by the system at sign-in: one argument is exactly "--autostart".
bool started_by_system(std::span<const std::string> args);

// Every managed state the features need is there; the setup hook's first step.
std::expected<void, std::string> check_managed_states(const shell::App& app);
std::expected<void, std::string> setup_app(shell::App& app);
void show_main_window(shell::App& app);
void on_tray_menu_event(shell::App& app, std::string_view id);
void on_tray_icon_event(shell::App& app, const shell::TrayClick& click);
// Answers true when the window system must not go on with the event.
bool on_main_window_event(const shell::Window& window, shell::WindowEvent event);

}  // namespace zelk
