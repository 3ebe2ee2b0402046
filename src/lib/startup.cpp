#include "lib/startup.hpp"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "alert_key/log.hpp"
#include "alert_key/press_threads.hpp"
#include "alert_key/state.hpp"
#include "lib/app_config.hpp"
#include "lib/dispatcher.hpp"
#include "lib/test_hooks.hpp"
#include "lib/app_setup.hpp"
#include "os/autostart.hpp"
#include "os/hotkey.hpp"
#include "os/known_folders.hpp"
#include "os/instance_lock.hpp"
#include "os/stack_thread.hpp"
#include "platform/start_with_os.hpp"
#include "platform/startup_dialogs.hpp"
#include "shell/backend_factory.hpp"
#include "voice/state.hpp"

namespace zelk {

namespace {
constexpr std::size_t config_stack_bytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds press_wait_limit{2000};

// Set to "1" in test runs of a build with the tests.
bool test_run() {
  const char* name = test_control_variable();
  const char* v = name ? std::getenv(name) : nullptr;
  return v && std::string_view(v) == "1";
}

// The start-with-the-OS facility: the entry "VORN ZELK" runs this executable with --autostart.
std::shared_ptr<os::Autostart> autostart_facility(char** argv) {
  std::filesystem::path program;
  if (auto exe = os::executable_path()) program = *exe;
  else if (argv && argv[0]) program = std::filesystem::absolute(argv[0]);
  return std::make_shared<os::Autostart>(autostart_entry_name, program, std::vector<std::string>{autostart_argument});
}
}  // namespace

void run(int argc, char** argv) {
  if (!web_view_runtime_present()) {
    show_web_view_runtime_missing_dialog();
    return;
  }

  // Held until the process ends, so the flag lasts exactly as long as this copy runs.
  static auto* instance = new os::InstanceLock(os::InstanceLock::acquire(instance_flag_name));
  instance_mutex_existed.exchange(instance->existed());
  if (test_run())
    std::fprintf(stderr, "instance_mutex_existed=%s\n", instance_mutex_existed.load() ? "true" : "false");

  // The shell's parts, in order: managed states, the command handler, the setup hook.
  auto voice = std::make_shared<VoiceState>();
  auto alert = std::make_shared<AlertKeyState>();
  auto commands = std::make_shared<CommandTable>(program_commands());
  shell::CommandHandler handler = [commands](shell::Invoke& c) { return commands->dispatch(c); };
  shell::SetupHook setup = [](shell::App& app) { return setup_app(app); };

  std::optional<shell::Config> config;
  auto built = os::run_with_stack(config_stack_bytes, "app-config", [&] { config = build_config(embedded_data()); });
  if (!built) {
    if (built.error().first == os::StackThreadError::cannot_create)
      std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", built.error().second.c_str());
    else
      std::fprintf(stderr, "building the generated application configuration failed: %s\n",
                   built.error().second.c_str());
    std::exit(101);
  }

  if (auto error = start_test_dialog_hooks()) {
    show_startup_error_dialog(*error);
    return;
  }
  auto backend = shell::create_backend({test_control_variable() ? test_control_variable() : ""});
  if (!backend) {
    show_startup_error_dialog(backend.error());
    return;
  }
  auto info = config->info;
  static shell::App* app = new shell::App(std::move(info), std::move(*backend));
  app->configure(std::move(*config));
  app->set_args(std::vector<std::string>(argv, argv + argc));
  // The system-wide hotkey service; without it the alert key cannot be registered,
  // which alert_set_shortcut then reports to the page.
  auto hotkeys = os::make_hotkey_service(app->main_loop());
  if (hotkeys) app->states().manage(*hotkeys);
  else std::fprintf(stderr, "no system-wide hotkeys: %s\n", hotkeys.error().c_str());
  app->states().manage(autostart_facility(argv));
  app->states().manage(voice);
  app->states().manage(alert);
  app->set_command_handler(std::move(handler));
  app->set_setup_hook(std::move(setup));

  end_process(*app, app->run());
}

void end_process(shell::App& app, int code) {
  // No new press starts a thread, and those running get a moment to finish their request.
  if (auto* hotkeys = app.state<os::HotkeyService>()) (void)hotkeys->unregister_all();
  (void)alert_press_threads(app).wait_idle(press_wait_limit);
  if (auto* alert = app.state<AlertKeyState>()) flush_alert_log(*alert, std::chrono::milliseconds(500));
  std::fflush(stdout);
  std::fflush(stderr);
  // Threads may still run (a stalled request, the runtime's tasks): the process ends
  // without running static destructors or exit handlers under them.
  std::_Exit(code);
}

}  // namespace zelk
