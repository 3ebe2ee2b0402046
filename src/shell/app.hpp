#pragma once
// The application handle: managed state, paths, runtime, events and the window
// backend. It knows nothing of the program built on it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <type_traits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/main_loop.hpp"
#include "shell/config.hpp"
#include "shell/events.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"
#include "shell/window.hpp"

namespace shell {

// What a window system gives the shell. Calls other than run_on_main, on_main_thread,
// watch_readable and exit come on the main thread; App and Window take them there.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool on_main_thread() const = 0;
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Calls on_readable on the main thread whenever fd has data to read, until the
  // answered function is called (on the main thread). The descriptor stays the caller's.
  virtual std::function<void()> watch_readable(int fd, std::function<void()> on_readable) = 0;
  // Creates the configuration's windows, runs the setup hook, then the event loop until
  // exit(); answers the exit code. A setup hook error is written to standard error
  // and answers 101.
  virtual int run(App& app) = 0;
  // Ends the event loop; run() then answers `code`. From any thread.
  virtual void exit(int code) = 0;

  // Hands one event to a page callback of the window with this label.
  virtual void deliver_event(std::string_view label, std::uint64_t callback_id,
                             const std::string& event_json) = 0;

  virtual std::expected<void, std::string> create_window(const WindowSettings& settings) = 0;
  // The window with this label; null when there is none.
  virtual std::shared_ptr<NativeWindow> find_window(std::string_view label) const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;

  // The tray icon lives until the process ends.
  virtual std::expected<void, std::string> create_tray(TraySettings settings) = 0;
  // Opens an address with the user's default handler.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

  // Runs fn on the main thread and answers its result: at once on the main thread,
  // otherwise posted there and waited for. An error when the event loop dropped it.
  template <class F, class R = std::invoke_result_t<F&>>
  R call_on_main(F fn) {
    if (on_main_thread()) return fn();
    auto done = std::make_shared<std::promise<R>>();
    auto answer = done->get_future();
    run_on_main([done, fn = std::move(fn)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          done->set_value();
        } else {
          done->set_value(fn());
        }
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    try {
      return answer.get();
    } catch (const std::future_error&) {
      if constexpr (std::is_void_v<R>) return;
      else if constexpr (requires { R(std::unexpect, std::string()); })
        return R(std::unexpect, std::string(stopped_text));
      else return R{};
    }
  }

  static constexpr std::string_view stopped_text = "the window system has stopped";
};

class PathService {
 public:
  explicit PathService(std::string identifier) : identifier_(std::move(identifier)) {}
  // The per-user folder of the application: settings, data and logs alike.
  std::expected<std::filesystem::path, std::string> app_config_dir() const;
  std::expected<std::filesystem::path, std::string> app_data_dir() const;
  // Bundled resources: next to the executable, or the source tree's when run from the build.
  std::expected<std::filesystem::path, std::string> resource_dir() const;

 private:
  std::string identifier_;
};

// Answers a program command; false when the name is not one of its own.
using CommandHandler = std::function<bool(Invoke&)>;
using SetupHook = std::function<std::expected<void, std::string>(App&)>;

struct RuntimeSize {
  unsigned workers = 4;
  unsigned blocking = 8;
};

class App {
 public:
  App(AppInfo info, std::unique_ptr<Backend> backend, RuntimeSize size = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppInfo& info() const { return info_; }
  StateRegistry& states() { return states_; }
  template <class T>
  T* state() const {
    return states_.try_get<T>();
  }
  const PathService& path() const { return paths_; }
  Runtime& runtime() { return *runtime_; }
  EventHub& events() { return events_; }

  // The configuration the application was built from (an empty one until configured).
  const Config& config() const { return *config_; }
  void configure(Config config);
  bool is_local_origin(std::string_view origin) const { return origin == config_->origin; }
  const std::vector<std::string>& args() const { return args_; }
  void set_args(std::vector<std::string> args) { args_ = std::move(args); }

  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }
  // Called once by the backend when its event loop is ready.
  std::expected<void, std::string> run_setup();
  // Routes one page call (on the main thread): names with a facility ("event.listen")
  // are the shell's own and go through the permission check; the others go to the
  // command handler, and a name nobody handles is refused.
  void handle(Invoke call);

  // Hands the main thread to the event loop; answers the exit code.
  int run() { return backend_->run(*this); }
  void exit(int code) { backend_->exit(code); }
  // Window, tray, monitor and opener calls: from any thread, run on the main thread.
  std::optional<Window> window(std::string_view label) const;
  std::expected<Window, std::string> create_window(const WindowSettings& settings);
  std::optional<MonitorInfo> primary_monitor();
  std::expected<void, std::string> create_tray(TraySettings settings);
  std::expected<void, std::string> open_url(std::string_view url);
  Invoke make_call(std::string command, nlohmann::json args, std::string label, std::string origin,
                   Responder responder);

  void run_on_main(std::function<void()> fn) { backend_->run_on_main(std::move(fn)); }
  // The main loop as services below the shell see it.
  os::MainLoop main_loop();
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const nlohmann::ordered_json& payload);
  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::ordered_json& payload);

 private:
  std::expected<void, std::string> send(std::optional<std::string_view> label, std::string_view event,
                                        const nlohmann::ordered_json& payload);

  AppInfo info_;
  std::unique_ptr<Backend> backend_;
  StateRegistry states_;
  PathService paths_;
  EventHub events_;
  std::shared_ptr<const Config> config_;
  std::vector<std::string> args_;
  CommandHandler handler_;
  SetupHook setup_;
  std::unique_ptr<Runtime> runtime_;  // last member: its threads stop first
};

std::string not_found_text(std::string_view command);

}  // namespace shell
