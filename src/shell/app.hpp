#pragma once
// The application handle: managed state, paths, runtime, events and the window
// backend. It knows nothing of the program built on it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/events.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"

namespace shell {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// What a window system gives the shell. Calls other than run_on_main come on the main thread.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void run_on_main(std::function<void()> fn) = 0;
  // Hands one event to a page callback of the window with this label.
  virtual void deliver_event(std::string_view label, std::uint64_t callback_id,
                             const std::string& event_json) = 0;
  virtual std::expected<void, std::string> set_ignore_cursor_events(std::string_view label,
                                                                    bool ignore) = 0;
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
  Backend& backend() { return *backend_; }

  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
  // Routes one page call (on the main thread); a name nobody handles is refused.
  void handle(Invoke call);
  Invoke make_call(std::string command, nlohmann::json args, std::string label, std::string origin,
                   Responder responder);

  void run_on_main(std::function<void()> fn) { backend_->run_on_main(std::move(fn)); }
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const nlohmann::ordered_json& payload);
  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::ordered_json& payload);

 private:
  AppInfo info_;
  std::unique_ptr<Backend> backend_;
  StateRegistry states_;
  PathService paths_;
  EventHub events_;
  CommandHandler handler_;
  std::unique_ptr<Runtime> runtime_;  // last member: its threads stop first
};

std::string not_found_text(std::string_view command);

}  // namespace shell
