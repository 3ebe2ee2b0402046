#pragma once
// What a press and a release of the alert key do.
#include <cstdint>
#include <string>

#include "shell/app.hpp"
#include "shell/record.hpp"

namespace zelk {

struct AlertKeyPayload {
  std::uint64_t press_id = 0;
  std::string state;  // "pressed" or "released"
};
SHELL_RECORD(AlertKeyPayload, press_id, state)

void on_alert_key_pressed(shell::App& app);
void on_alert_key_released(shell::App& app);
// The body of the thread "alert-{press}".
void alert_thread_main(shell::App& app, std::uint64_t press);

}  // namespace zelk
