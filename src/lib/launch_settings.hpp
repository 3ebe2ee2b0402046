#pragma once
// "launch.json": whether a start at sign-in keeps the main window in the tray.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/record.hpp"
#include "shell/app.hpp"

namespace zelk {

struct LaunchSettings {
  bool start_minimized = false;
};
SHELL_RECORD(LaunchSettings, start_minimized)

// A larger file is not read: it reads as false.
inline constexpr std::size_t launch_settings_max_bytes = 1024 * 1024;

std::optional<std::filesystem::path> launch_settings_path(const shell::App& app);
// The stored value, strictly parsed; any failure reads as false.
bool read_start_minimized(const shell::App& app);
std::expected<void, std::string> set_start_minimized(const shell::App& app, bool value);

// The strict reading of the file's text: nothing on any deviation.
std::optional<bool> parse_launch_settings(std::string_view text);

}  // namespace zelk
