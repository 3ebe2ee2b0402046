/*
 * Ties the window backend, runtime, configuration, events and managed state into one handle. Page
 * calls enter through handle, which splits them between the shell's own commands and the program's
 * handler. Window, monitor, tray and opener calls go through call_on_main, which waits for the
 * main thread, while events are routed on the caller's thread and then posted for delivery. The
 * backend pointers handed out in windows, calls and the main loop are borrowed, so the App must
 * outlive them.
 */
#include "shell/app.hpp"

#include <fmt/format.h>

#include "os/known_folders.hpp"
#include "shell/builtins.hpp"

namespace shell {

std::string not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::expected<std::filesystem::path, std::string> PathService::app_config_dir() const {
  auto base = os::roaming_app_data();
  if (!base) return std::unexpected(base.error());
  return *base / identifier_;
}

std::expected<std::filesystem::path, std::string> PathService::app_data_dir() const {
  return app_config_dir();
}

std::expected<std::filesystem::path, std::string> PathService::resource_dir() const {
  auto exe = os::executable_path();
  if (!exe) return std::unexpected(exe.error());
  auto dir = exe->parent_path();
  std::error_code ec;
  // The error_code overload makes a path that cannot be examined count as no folder, so the
  // executable's own folder is answered instead of an exception.
  if (std::filesystem::is_directory(dir / "resources", ec)) return dir / "resources";
  return dir;
}

// Members initialise in declaration order, so info_ is already filled when paths_ reads the
// identifier from it. The empty Config keeps config() usable before configure runs.
App::App(AppInfo info, std::unique_ptr<Backend> backend, RuntimeSize size)
    : info_(std::move(info)),
      backend_(std::move(backend)),
      paths_(info_.identifier),
      config_(std::make_shared<Config>()),
      runtime_(std::make_unique<Runtime>(size.workers, size.blocking)) {}

// Destroys the runtime while the backend, states and events still exist for its threads.
App::~App() { runtime_.reset(); }

Invoke App::make_call(std::string command, nlohmann::json args, std::string label,
                      std::string origin, Responder responder) {
  Invoke call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.window = Window(std::move(label), backend_.get());
  call.origin = std::move(origin);
  call.app = this;
  call.responder = std::move(responder);
  return call;
}

// Replaces the whole object, so a reference taken earlier from config() stays with the old one,
// which goes away with its last owner.
void App::configure(Config config) { config_ = std::make_shared<const Config>(std::move(config)); }

std::expected<void, std::string> App::run_setup() {
  if (!setup_) return {};
  try {
    return setup_(*this);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<Window> App::window(std::string_view label) const {
  auto& b = *backend_;
  // The lambda may borrow label because call_on_main returns only once it has run or been dropped.
  // A dropped call gives false, so a stopped loop answers no window.
  if (!b.call_on_main([&b, label] { return b.find_window(label) != nullptr; })) return std::nullopt;
  return Window(std::string(label), backend_.get());
}

std::expected<Window, std::string> App::create_window(const WindowSettings& settings) {
  auto& b = *backend_;
  auto made = b.call_on_main([&b, &settings] { return b.create_window(settings); });
  if (!made) return std::unexpected(made.error());
  return Window(settings.label, backend_.get());
}

std::optional<MonitorInfo> App::primary_monitor() {
  auto& b = *backend_;
  return b.call_on_main([&b] { return b.primary_monitor(); });
}

std::expected<void, std::string> App::create_tray(TraySettings settings) {
  auto& b = *backend_;
  return b.call_on_main([&b, &settings] { return b.create_tray(std::move(settings)); });
}

std::expected<void, std::string> App::open_url(std::string_view url) {
  auto& b = *backend_;
  return b.call_on_main([&b, url] { return b.open_url(url); });
}

void App::handle(Invoke call) {
  // Copied first because the handler gets the call by mutable reference and may move its responder
  // away; the catch blocks still need one to answer with.
  auto responder = call.responder;
  try {
    if (is_shell_command(call.command)) {
      handle_shell_command(*this, call);
      return;
    }
    // The program's commands are open to every window, but only to the application's own pages.
    if (!is_local_origin(call.origin)) {
      responder.respond(Answer::error(acl_refusal_text(call.command)));
      return;
    }
    if (handler_ && handler_(call)) return;
    responder.respond(Answer::error(not_found_text(call.command)));
  } catch (const std::exception& e) {
    responder.respond(Answer::error(e.what()));
  } catch (...) {
    responder.respond(Answer::error("unknown error"));
  }
}

std::expected<void, std::string> App::send(std::optional<std::string_view> label, std::string_view event,
                                          const nlohmann::ordered_json& payload) {
  std::vector<Delivery> deliveries;
  try {
    deliveries = events_.route(label, event, payload);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("cannot serialise the event: {}", e.what()));
  }
  if (deliveries.empty()) return {};
  run_on_main([this, deliveries = std::move(deliveries)] {
    for (const auto& d : deliveries) {
      // Routed for a page that has since gone: its callback ids mean nothing to the new one.
      if (d.generation != events_.generation(d.label)) continue;
      backend_->deliver_event(d.label, d.callback_id, d.event_json);
    }
  });
  // Success means queued, not delivered: an event for a page replaced in the meantime is skipped
  // silently.
  return {};
}

os::MainLoop App::main_loop() {
  Backend* b = backend_.get();
  return {[b](std::function<void()> fn) { b->run_on_main(std::move(fn)); },
          [b] { return b->on_main_thread(); },
          [b](int fd, std::function<void()> on_readable) { return b->watch_readable(fd, std::move(on_readable)); }};
}

std::expected<void, std::string> App::emit_to(std::string_view label, std::string_view event,
                                              const nlohmann::ordered_json& payload) {
  return send(label, event, payload);
}

std::expected<void, std::string> App::emit(std::string_view event,
                                           const nlohmann::ordered_json& payload) {
  return send(std::nullopt, event, payload);
}

}  // namespace shell
