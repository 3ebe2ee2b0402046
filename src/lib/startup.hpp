#pragma once
// The process's start-up: runtime check, instance flag, shell assembly, configuration,
// then the event loop for the rest of the process's life.
#include <atomic>

#include "platform/install_info.hpp"
#include "shell/app.hpp"

namespace zelk {

inline constexpr const char* instance_flag_name = "VORN-ZELK-instance";

// Returns only when the program does not start; otherwise the process ends from the event loop.
void run(int argc, char** argv);

// After the event loop: unregisters the hotkeys, waits a bounded time for the press
// threads, flushes, and ends the process with `code` without static destructors.
[[noreturn]] void end_process(shell::App& app, int code);

}  // namespace zelk
