#pragma once
// The alert key's process-wide state and the page's session commands.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app.hpp"
#include "shell/guarded.hpp"

namespace zelk {

struct AlertSession {
  std::string server_url;  // trimmed, no trailing "/", "https://" or "http://"
  std::string token;       // trimmed, never empty
};

// Alert log lines not yet in the file, in the order they were made. Whoever finds no
// writer at work writes them all, so a press's thread never waits on another's file work.
struct AlertLogQueue {
  // As made: the text is escaped and the folder found by the writer.
  struct Line {
    const shell::PathService* paths;  // the folder comes from here when set
    std::filesystem::path app_dir;    // else this one
    std::chrono::system_clock::time_point time;
    std::uint64_t press;
    std::string text;
  };
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<Line> lines;
  bool writing = false;
};

struct AlertKeyState {
  shell::Guarded<std::optional<AlertSession>> session;
  std::atomic<std::uint64_t> press_counter{0};
  shell::Guarded<std::monostate> log_lock;
  AlertLogQueue log_queue;
};

// The cleaned server address: white space trimmed, then every trailing "/" removed.
std::string clean_server_url(std::string_view raw);
bool valid_server_url(std::string_view cleaned);

std::expected<void, std::string> alert_set_session(shell::App& app, AlertKeyState& state,
                                                   std::string_view server_url, std::string_view token);
std::expected<void, std::string> alert_clear_session(shell::App& app, AlertKeyState& state);
void alert_page_ack(shell::App& app, std::uint64_t press_id, std::string_view step);

// A copy of the sign-in, or nothing when no one is signed in or the lock is broken.
std::optional<AlertSession> current_session(AlertKeyState& state);

}  // namespace zelk
