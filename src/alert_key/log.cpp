#include "alert_key/log.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "alert_key/state.hpp"
#include "os/files.hpp"
#include "os/text.hpp"

namespace zelk {

namespace {
struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to the proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}
}  // namespace

std::string format_log_time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto since = duration_cast<milliseconds>(t.time_since_epoch()).count();
  if (t.time_since_epoch() < system_clock::duration::zero()) since = 0;
  const std::int64_t ms = since;
  const std::int64_t days = ms / 86'400'000;
  const std::int64_t of_day = ms % 86'400'000;
  const Civil c = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", c.year, c.month, c.day,
                     of_day / 3'600'000, of_day / 60'000 % 60, of_day / 1000 % 60, of_day % 1000);
}

std::string log_text(std::string_view text) {
  // A text from a page (an address, a shortcut) must not forge lines of its own, nor
  // push the whole history out of the log in one call.
  static constexpr std::string_view cut_mark = "\xE2\x80\xA6";  // "…"
  const bool long_text = text.size() > alert_log_max_text_bytes;
  const std::string clean = os::utf8_lossy(long_text ? text.substr(0, alert_log_max_text_bytes) : text);
  std::string out;
  out.reserve(clean.size());
  for (char ch : clean) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) out += ch;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += fmt::format("\\x{:02x}", c);
  }
  if (!long_text && out.size() <= alert_log_max_text_bytes) return out;
  // Cut at a character boundary, leaving room for the mark.
  std::size_t end = std::min(out.size(), alert_log_max_text_bytes - cut_mark.size());
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  out.resize(end);
  out += cut_mark;
  return out;
}

namespace {
// A line after its time: " - text\n" or " #N text\n".
std::string line_after_time(std::uint64_t press, std::string_view text) {
  return fmt::format(" {} {}\n", press == 0 ? std::string("-") : fmt::format("#{}", press), log_text(text));
}
}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point t, std::uint64_t press,
                            std::string_view text) {
  return format_log_time(t) + line_after_time(press, text);
}

namespace {
void write_line(AlertKeyState& state, const AlertLogQueue::Line& l) {
  try {
    std::filesystem::path app_dir = l.app_dir;
    if (l.paths) {
      auto found = l.paths->app_data_dir();
      if (!found) return;
      app_dir = std::move(*found);
    }
    const std::string line = format_log_line(l.time, l.press, l.text);
    auto held = state.log_lock.lock();  // a broken mark is ignored here
    const auto dir = app_dir / "logs";
    const auto path = dir / "alert-key.log";
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > alert_log_max_bytes && !os::replace_file(path, dir / "alert-key.old.log") &&
        size >= alert_log_stuck_bytes)
      return;  // it cannot be moved aside: the line is lost rather than the log growing without end
    // The folder is made only when a write finds it missing.
    if (os::append_line_shared(path, line) || std::filesystem::exists(dir, ec)) return;
    std::filesystem::create_directories(dir, ec);
    os::append_line_shared(path, line);
  } catch (...) {
    // Logging never fails loudly.
  }
}

// Writes the queue until it is empty; only the thread that set `writing` calls it.
void write_queued(AlertKeyState& state) {
  auto& q = state.log_queue;
  std::vector<AlertLogQueue::Line> batch;
  for (;;) {
    batch.clear();
    {
      std::scoped_lock lock(q.mutex);
      if (q.lines.empty()) {
        q.writing = false;
        q.idle.notify_all();
        return;
      }
      batch.swap(q.lines);
    }
    for (const auto& l : batch) write_line(state, l);
  }
}

// Takes the writer's turn when no one has it; call with the queue's lock held.
bool take_turn(AlertLogQueue& q) {
  if (q.writing) return false;
  q.writing = true;
  return true;
}

// Queues the line; true when the caller now has the writer's turn. It does as little as
// it can: it is on the road of a press.
bool queue_line(const shell::PathService* paths, const std::filesystem::path* app_dir, AlertKeyState& state,
                std::uint64_t press, std::string_view text) {
  auto& q = state.log_queue;
  std::scoped_lock lock(q.mutex);
  // The time is taken under the lock, so the file's lines are in time order.
  q.lines.push_back({paths, app_dir ? *app_dir : std::filesystem::path(), std::chrono::system_clock::now(),
                     press, std::string(text)});
  return take_turn(q);
}

// Queues the line and, with the turn, writes the queue.
void write_now(const shell::PathService* paths, const std::filesystem::path* app_dir, AlertKeyState& state,
               std::uint64_t press, std::string_view text) {
  try {
    if (queue_line(paths, app_dir, state, press, text)) write_queued(state);
  } catch (...) {
    // Logging never fails loudly.
  }
}

// The turn handed to the main thread; if the loop drops the job unrun, the lines are
// written where it is dropped, so no turn is ever lost.
struct HandedTurn {
  AlertKeyState* state;
  ~HandedTurn() {
    if (state) write_queued(*state);
  }
};
}  // namespace

void write_alert_log_in(const std::filesystem::path& app_dir, AlertKeyState& state,
                        std::uint64_t press, std::string_view text) {
  write_now(nullptr, &app_dir, state, press, text);
}

void write_alert_log_soon(shell::App& app, std::uint64_t press, std::string_view text) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  try {
    if (!queue_line(&app.path(), nullptr, *state, press, text)) return;
    auto turn = std::make_shared<HandedTurn>(HandedTurn{state});
    app.run_on_main([turn] {
      if (auto* s = std::exchange(turn->state, nullptr)) write_queued(*s);
    });
  } catch (...) {
    // Logging never fails loudly; a turn not handed is written as it goes.
  }
}

AlertLogHold::AlertLogHold(shell::App& app) {
  auto* state = app.state<AlertKeyState>();
  if (!state) return;
  std::scoped_lock lock(state->log_queue.mutex);
  if (take_turn(state->log_queue)) state_ = state;
}

void AlertLogHold::end() {
  if (auto* state = std::exchange(state_, nullptr)) write_queued(*state);
}

void flush_alert_log(AlertKeyState& state, std::chrono::milliseconds limit) {
  auto& q = state.log_queue;
  std::unique_lock lock(q.mutex);
  q.idle.wait_for(lock, limit, [&] { return !q.writing && q.lines.empty(); });
}

void write_alert_log(shell::App& app, std::uint64_t press, std::string_view text) {
  if (auto* state = app.state<AlertKeyState>()) write_now(&app.path(), nullptr, *state, press, text);
}

}  // namespace zelk
