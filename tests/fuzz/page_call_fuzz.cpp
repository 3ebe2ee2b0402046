// A page call through the real command table and argument readers: random command names
// and argument objects, from either window, on a window-free backend with no network
// (the stored session points at a loopback port where nothing listens).
//
// Input: one byte for the window, the command name up to a line feed, then the arguments
// as the page would send them (JSON), read the way the message handler reads a call.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "alert_key/state.hpp"
#include "lib/dispatcher.hpp"
#include "shell/app.hpp"
#include "shell/headless.hpp"
#include "shell/invoke.hpp"
#include "voice/catalogue.hpp"

namespace {

shell::Permissions shipped_permissions() {
  std::ifstream in(ZELK_SOURCE_DIR "/config/permissions.json");
  std::ostringstream text;
  text << in.rdbuf();
  auto p = shell::Permissions::from_json(text.str());
  if (!p) std::abort();
  return *p;
}

// An answer is a JSON value, or a JSON string holding the error text.
void check_answer(const shell::Answer& a) {
  auto v = nlohmann::json::parse(a.json, nullptr, false);
  if (v.is_discarded() || (!a.ok && !v.is_string())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's files go to a private folder.
  static std::string dir = (std::filesystem::temp_directory_path() / "zelk-fuzz-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const shell::Permissions permissions = shipped_permissions();
  static const char* labels[] = {"main", "overlay", "other"};
  const std::string label = labels[data[0] % 3];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto eol = rest.find('\n');
  const std::string command(rest.substr(0, eol));
  const std::string_view args_text = eol == std::string_view::npos ? std::string_view("{}") : rest.substr(eol + 1);
  auto message = shell::read_page_message(fmt::format(R"({{"cmd":{},"args":{}}})",
                                                      nlohmann::json(command).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                                      args_text));
  if (!message) return 0;  // answered by the message handler itself (the page_message target)
  auto args = std::move(message->args);

  std::atomic<int> answers{0};
  std::promise<void> answered;
  {
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend->add_window("main");
    backend->add_window("overlay");
    backend->add_window("other");
    shell::App app({"VORN ZELK", "1.0.0", "com.vorn.zelk"}, std::move(backend), {1, 1});
    shell::Config config;
    config.permissions = permissions;
    app.configure(std::move(config));
    auto alert = std::make_shared<zelk::AlertKeyState>();
    *alert->session.lock() = zelk::AlertSession{"http://127.0.0.1:9", "fuzz-token"};
    app.states().manage(std::make_shared<zelk::VoiceState>());
    app.states().manage(alert);
    auto table = std::make_shared<zelk::CommandTable>(zelk::program_commands());
    app.set_command_handler([table](shell::Invoke& c) { return table->dispatch(c); });

    shell::Responder responder([&](const shell::Answer& a) {
      check_answer(a);
      if (answers.fetch_add(1) == 0) answered.set_value();
    });
    auto call = app.make_call(command, std::move(args), label, "app://localhost", responder);
    responder = {};
    app.run_on_main([&app, call = std::move(call)]() mutable { app.handle(std::move(call)); });
    answered.get_future().wait();
  }  // every thread of the application has ended here
  if (answers.load() != 1) std::abort();  // answered exactly once
  return 0;
}
