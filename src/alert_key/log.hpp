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

// The line takes its time now. It is in the file when this returns, unless another
// thread is writing lines at that moment: that thread then writes it too, after its own.
void write_alert_log(shell::App& app, std::uint64_t press, std::string_view text);
// The same, for a given folder and state (the application's logs folder in practice).
void write_alert_log_in(const std::filesystem::path& app_dir, AlertKeyState& state,
                        std::uint64_t press, std::string_view text);
// The same, with the file work handed to the main thread (or to the thread writing at
// the moment). For a line on the road of a press: its request need not wait for the file.
void write_alert_log_soon(shell::App& app, std::uint64_t press, std::string_view text);

// Takes the writer's turn for a short while: lines made meanwhile, on any thread, wait
// in memory and are written when it ends, by this thread. When another thread is writing
// at the start, that thread writes them and the hold changes nothing.
class AlertLogHold {
 public:
  explicit AlertLogHold(shell::App& app);
  ~AlertLogHold() { end(); }
  // Writes what waited, now; the hold is over.
  void end();
  AlertLogHold(const AlertLogHold&) = delete;
  AlertLogHold& operator=(const AlertLogHold&) = delete;

 private:
  AlertKeyState* state_ = nullptr;  // set while the turn is ours
};

// Waits, at most `limit`, until every line made so far is in the file. For an orderly exit.
void flush_alert_log(AlertKeyState& state, std::chrono::milliseconds limit);

}  // namespace zelk
