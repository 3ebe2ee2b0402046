#pragma once
// Start with the user's sign-in: the entry's state and its switch, through the
// start-with-the-OS facility that the start-up registers as a managed state.
#include <expected>
#include <string>

#include "shell/record.hpp"
#include "shell/app.hpp"

namespace zelk {

inline constexpr const char* autostart_entry_name = "VORN ZELK";
inline constexpr const char* autostart_argument = "--autostart";

struct StartupState {
  bool enabled = false;
  std::string state;  // "enabled" or "disabled"
};
SHELL_RECORD(StartupState, enabled, state)

std::expected<StartupState, std::string> startup_state(shell::App& app);
// Switches the entry, then answers it as read back; a failed switch answers its text only.
std::expected<StartupState, std::string> startup_set_enabled(shell::App& app, bool enabled);

}  // namespace zelk
