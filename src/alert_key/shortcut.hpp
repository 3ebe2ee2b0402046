#pragma once
// The alert key's registration with the hotkey service.
#include <expected>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace zelk {

enum class AlertKeyEvent { pressed, released };

// The command body: replaces the registered shortcut by `shortcut`.
std::expected<void, std::string> alert_set_shortcut(shell::App& app, std::string_view shortcut);

void alert_shortcut_handler(shell::App& app, std::string_view shortcut, AlertKeyEvent event);

}  // namespace zelk
