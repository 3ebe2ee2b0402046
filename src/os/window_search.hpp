#pragma once
// Top-level windows of other processes, found by their title.
#include <string_view>

namespace os {

// Whether a top-level window titled exactly `title` belongs to a process other than
// this one. A search that fails finds nothing. Windows: FindWindowExW and
// GetWindowThreadProcessId; X11: the window tree and _NET_WM_PID.
bool other_process_window_exists(std::string_view title);

}  // namespace os
