#pragma once
// The alert log: one line per step of a press, never failing loudly.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace zelk {

struct AlertKeyState;

inline constexpr std::uintmax_t alert_log_max_bytes = 262'144;
// The longest text one line carries; a longer one is cut there and ends with "…".
inline constexpr std::size_t alert_log_max_text_bytes = 4096;
// A log that cannot be moved aside takes no more lines once it is this large.
inline constexpr std::uintmax_t alert_log_stuck_bytes = 2 * alert_log_max_bytes;

// "2000-01-02T03:04:05.006Z"; a time before 1970 reads as 1970-01-01T00:00:00.000Z.
std::string format_log_time(std::chrono::system_clock::time_point t);
// One whole line, with its line feed. The text stays on that line: control characters
// are written as escapes ("\n", "\r", "\t", "\x1b"), invalid UTF-8 as U+FFFD, and a
// text longer than alert_log_max_text_bytes is cut.
std::string log_text(std::string_view text);
// One whole line, with its line feed.
std::string format_log_line(std::chrono::system_clock::time_point t, std::uint64_t press,
                            std::string_view text);

void write_alert_log(shell::App& app, std::uint64_t press, std::string_view text);
// The same, for a given folder and state (the application's logs folder in practice).
void write_alert_log_in(const std::filesystem::path& app_dir, AlertKeyState& state,
                        std::uint64_t press, std::string_view text);

}  // namespace zelk
