#pragma once
// A window-free backend: a main thread with a task queue, and windows that are
// only records. Used where no display exists (tests, the Windows core build).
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

  bool on_main_thread() const override { return std::this_thread::get_id() == main_.get_id(); }
  void run_on_main(std::function<void()> fn) override;
  // A thread of its own per descriptor waits for data and hands each turn to the main
  // thread. Not on Windows, where nothing uses it: there the answer stops nothing.
  std::function<void()> watch_readable(int fd, std::function<void()> on_readable) override;
  int run(App& app) override;
  void exit(int code) override;
  void deliver_event(std::string_view label, std::uint64_t callback_id,
                     const std::string& event_json) override;
  std::expected<void, std::string> create_window(const WindowSettings& settings) override;
  std::shared_ptr<NativeWindow> find_window(std::string_view label) const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::expected<void, std::string> create_tray(TraySettings settings) override;
  std::expected<void, std::string> open_url(std::string_view url) override;

  // Test and tooling view of what happened.
  struct WindowRecord {
    WindowSettings settings;
    bool ignores_cursor_events = false;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    std::vector<Rect> visible_region;  // as last set (transparent windows start with none)
    std::vector<std::string> operations;  // "show", "hide", ... in call order
    WindowEventHandler handler;
  };
  void add_window(std::string label);  // a hidden window with default settings
  void remove_window(std::string_view label);
  std::optional<bool> ignores_cursor_events(std::string_view label) const;
  std::optional<WindowRecord> window_record(std::string_view label) const;
  // Raises a window event as the window system would; answers whether a handler stopped it.
  bool raise_window_event(std::string_view label, WindowEvent event);
  void set_primary_monitor(std::optional<MonitorInfo> monitor);
  const std::optional<TraySettings>& tray() const { return tray_; }
  std::vector<std::string> opened_urls() const;
  std::optional<int> exit_code() const;
  std::vector<Delivery> deliveries() const;
  // Waits until everything queued so far has run.
  void drain();

 private:
  class Handle;
  struct Watch;
  void loop();
  std::expected<void, std::string> record(std::string_view label, std::string op,
                                          const std::function<void(WindowRecord&)>& change);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::map<std::string, WindowRecord, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<NativeWindow>, std::less<>> handles_;
  std::vector<Delivery> deliveries_;
  std::optional<MonitorInfo> monitor_;
  std::optional<TraySettings> tray_;
  std::vector<std::string> opened_;
  std::optional<int> exit_code_;
  std::condition_variable exited_;
  std::vector<std::shared_ptr<Watch>> watches_;
  std::thread main_;
};

}  // namespace shell
