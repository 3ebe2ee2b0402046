#pragma once
// A window-free backend: a main thread with a task queue, and windows that are
// only labels. Used where no display exists (tests, the Windows core build).
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shell/app.hpp"

namespace shell {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  void run_on_main(std::function<void()> fn) override;
  void deliver_event(std::string_view label, std::uint64_t callback_id,
                     const std::string& event_json) override;
  std::expected<void, std::string> set_ignore_cursor_events(std::string_view label,
                                                            bool ignore) override;

  // Test and tooling view of what happened.
  void add_window(std::string label);
  void remove_window(std::string_view label);
  std::optional<bool> ignores_cursor_events(std::string_view label) const;
  std::vector<Delivery> deliveries() const;
  bool on_main_thread() const { return std::this_thread::get_id() == main_.get_id(); }
  // Waits until everything queued so far has run.
  void drain();

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::map<std::string, bool, std::less<>> windows_;  // label -> ignores cursor events
  std::vector<Delivery> deliveries_;
  std::thread main_;
};

}  // namespace shell
