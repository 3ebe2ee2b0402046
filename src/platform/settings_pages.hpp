#pragma once
// The system's settings pages that the main page sends the member to.
#include <expected>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace zelk {

inline constexpr std::string_view startup_settings_address = "ms-settings:startupapps";
inline constexpr std::string_view mic_settings_address = "ms-settings:privacy-microphone";
inline constexpr std::string_view apps_settings_address = "ms-settings:appsfeatures";

// Opens the page through the shell's URL opener; the error is the opener's text.
std::expected<void, std::string> open_settings_uri(shell::App& app, std::string_view address);

}  // namespace zelk
