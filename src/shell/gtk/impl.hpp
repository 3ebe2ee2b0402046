#pragma once
// Internals shared by the GTK backend's sources.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "shell/backend_factory.hpp"

namespace shell::gtk {

class GtkBackend;

// One window: a GTK toplevel holding a web view.
struct WindowRec : NativeWindow {
  std::expected<void, std::string> set_ignore_cursor_events(bool ignore) override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> hide() override;
  std::expected<void, std::string> unminimize() override;
  std::expected<void, std::string> set_focus() override;
  std::expected<void, std::string> set_size(double width, double height) override;
  std::expected<void, std::string> set_position(double x, double y) override;
  std::expected<void, std::string> set_visible_region(std::vector<Rect> rects) override;
  void on_event(WindowEventHandler handler) override;

  GtkBackend* owner = nullptr;
  std::string label;
  WindowSettings settings;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowEventHandler handler;
  std::string allowed_once;  // one address the test control may load outside the origin
  // Transparent windows only: the rectangles drawn while the screen does not composite.
  std::optional<std::vector<Rect>> visible_region;
  std::string frame_mark;    // what the top frame's bridge puts before each call
  bool painted = false;
  bool committed = false;
};

// The tray icon: a StatusNotifierItem on the session bus and its exported menu.
struct Tray {
  ~Tray();
  TraySettings settings;
  std::string id;
  std::string title;
  std::string bus_name;
  GDBusConnection* bus = nullptr;
  guint object_id = 0;
  guint owner_id = 0;
  guint watch_id = 0;            // the watcher's name; it registers the item again on every return
  GObject* menu_server = nullptr;  // the DbusmenuServer
};

// The test-control channel: only builds with the tests have one (test_control.cpp);
// the others link no_test_control.cpp, whose starter is null.
class TestChannel {
 public:
  virtual ~TestChannel() = default;
  // One line of the test protocol on standard output.
  virtual void report(const std::string& json) = 0;
};
using TestChannelStarter = std::unique_ptr<TestChannel> (*)(GtkBackend& backend);
extern const TestChannelStarter start_test_channel;

// lean.cpp: the engine settings that keep a resident program small. Benchmark builds
// name settings to leave at WebKit's defaults in <test control variable>_LEAN_SKIP.
struct LeanSettings {
  std::string skipped;  // comma-separated names
  bool on(std::string_view name) const;
};

class GtkBackend : public Backend {
 public:
  explicit GtkBackend(BackendOptions options);
  ~GtkBackend() override;

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void run_on_main(std::function<void()> fn) override;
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

  // GTK is called on the main thread only; anything else is a fault of the caller,
  // reported as a GLib critical (fatal under G_DEBUG=fatal-criticals).
  bool check_main_thread(const char* what) const;

  App& app() { return *app_; }
  WindowRec* find(std::string_view label) const;
  const std::map<std::string, std::shared_ptr<WindowRec>, std::less<>>& windows() const { return windows_; }
  // Reports a line to the test channel, when one runs.
  void report_to_tests(const std::string& json) {
    if (test_) test_->report(json);
  }

  // views.cpp
  void init_web_context();
  WebKitWebView* create_view(WindowRec& rec);
  void load_page(WindowRec& rec, const std::string& uri);

 private:
  BackendOptions options_;
  LeanSettings lean_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  App* app_ = nullptr;
  int exit_code_ = 0;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* first_view_ = nullptr;
  std::map<std::string, std::shared_ptr<WindowRec>, std::less<>> windows_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<TestChannel> test_;
  gulong composited_handler_ = 0;
};

// The page-side bridge with its transport, injected at document start (generated
// from src/shell/bridge.js and bridge_script.cpp.in).
extern const char* const bridge_script;
// Where bridge_script takes the view's frame mark.
inline constexpr std::string_view frame_mark_placeholder = "__SHELL_FRAME_MARK__";
// The origin ("scheme://host[:port]") of an address; "null" when it has none.
std::string origin_of(const char* uri);

// lean.cpp
LeanSettings lean_settings(const BackendOptions& options);
void lean_network_process(const LeanSettings& lean);
WebKitWebContext* lean_web_context(const LeanSettings& lean, WebKitWebsiteDataManager* data);
void lean_view_settings(const LeanSettings& lean, WebKitSettings* settings);

// tray.cpp
std::expected<std::unique_ptr<Tray>, std::string> make_tray(GtkBackend& backend, TraySettings settings);

// shape.cpp: cuts a transparent window to its visible region while the screen does not
// composite; follow_compositing re-cuts every window when that changes (the handler id).
void apply_visible_region(WindowRec& rec);
gulong follow_compositing(GtkBackend& backend);


}  // namespace shell::gtk
