#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace os {

// The user's roaming application-data folder: XDG_CONFIG_HOME (default ~/.config)
// on Linux, FOLDERID_RoamingAppData on Windows.
std::expected<std::filesystem::path, std::string> roaming_app_data();

std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace os
