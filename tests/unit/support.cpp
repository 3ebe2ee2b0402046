/*
 * Builds a whole application on a headless backend for each test and sends it commands as a page
 * would. TestApp owns the application, which owns the backend, so the plain backend pointer is
 * good only while the application lives. A call is posted to the main thread while the calling
 * thread waits for the answer. The other helpers read back logs and events or set up files that
 * cannot be written.
 */
#include "support.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "alert_key/state.hpp"
#include "lib/dispatcher.hpp"
#include "voice/state.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("zelk-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
  // Wide open, so a test may act as an unprivileged user inside it.
  fs::permissions(path_, fs::perms::all);
}

namespace {
// Removes a tree, read-only files included.
void wipe(const fs::path& dir) {
  // Errors go to `ec` and are ignored; a missing folder simply gives an empty loop. Rights are
  // added before removal, and to a folder before the iterator descends into it.
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}
}  // namespace

TempDir::~TempDir() { wipe(path_); }

TestApp::TestApp() {
#ifdef _WIN32
  // The roaming folder of the private Wine prefix; each test starts from an empty app folder.
#else
  setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
#endif
  auto backend = std::make_unique<shell::HeadlessBackend>();
  // Taken before the move below, which leaves `backend` empty.
  backend_ = backend.get();
  backend_->add_window("main");
  backend_->add_window("overlay");
  app_ = std::make_unique<shell::App>(shell::AppInfo{"VORN ZELK", "1.0.0", "com.vorn.zelk"},
                                      std::move(backend));
  app_->states().manage(std::make_shared<zelk::VoiceState>());
  app_->states().manage(std::make_shared<zelk::AlertKeyState>());
  use_commands(zelk::program_commands());
  wipe(app_dir());
}

TestApp::~TestApp() {
  // Asked for first, because app_dir() goes through the application. The application is then
  // destroyed before its folder is removed.
  [[maybe_unused]] auto dir = app_dir();
  app_.reset();
#ifdef _WIN32
  wipe(dir);
#endif
}

void TestApp::use_commands(zelk::CommandTable table) {
  auto shared = std::make_shared<zelk::CommandTable>(std::move(table));
  app_->set_command_handler([shared](shell::Invoke& c) { return shared->dispatch(c); });
}

fs::path TestApp::app_dir() const { return *app_->path().app_config_dir(); }

Reply TestApp::call(const std::string& command, nlohmann::json args, const std::string& label) {
  auto count = std::make_shared<std::atomic<int>>(0);
  auto done = std::make_shared<std::promise<shell::Answer>>();
  auto future = done->get_future();
  shell::Responder responder([count, done](const shell::Answer& a) {
    // Only the first answer fulfils the promise, as a second set_value would throw; later ones are
    // just counted. Both objects are shared, so an answer after the 20 second limit still finds
    // them alive.
    if (count->fetch_add(1) == 0) done->set_value(a);
  });
  auto invoke = app_->make_call(command, std::move(args), label, "app://localhost", responder);
  responder = {};
  app_->run_on_main([this, invoke = std::move(invoke)]() mutable { app_->handle(std::move(invoke)); });
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return {false, "\"no answer\"", count->load()};
  auto a = future.get();
  backend_->drain();
  return {a.ok, a.json, count->load()};
}

std::string TestApp::read_log() const { return read_file(app_dir() / "logs" / "alert-key.log"); }

std::vector<std::string> TestApp::log_texts() const {
  std::vector<std::string> out;
  std::istringstream in(read_log());
  // Cuts the 25 characters of the time stamp: a line of 39 leaves the 14 of "#3 key pressed". A
  // line of 25 or fewer is kept whole.
  for (std::string l; std::getline(in, l);) out.push_back(l.size() > 25 ? l.substr(25) : l);
  return out;
}

std::vector<std::string> TestApp::delivery_lines() {
  backend_->drain();
  std::vector<std::string> out;
  for (const auto& d : backend_->deliveries()) {
    // The ordered type keeps the payload's keys as they were sent; plain json would sort them.
    auto e = nlohmann::ordered_json::parse(d.event_json);
    out.push_back(d.label + " " + e["event"].get<std::string>() + " " + e["payload"].dump());
  }
  return out;
}

std::string read_file(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a log not yet written gives no
  // lines.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Blocked block_writes(const fs::path& p) {
#ifdef _WIN32
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is not null, so the deleter has to test for it.
  std::shared_ptr<void> hold(h, [](void* x) {
    if (x != INVALID_HANDLE_VALUE) CloseHandle(x);
  });
  return {hold, std::system_category().message(ERROR_SHARING_VIOLATION)};
#else
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return {nullptr, std::system_category().message(EACCES)};
#endif
}

bool run_unprivileged(const std::function<bool()>& fn) {
#ifdef _WIN32
  return fn();
#else
  if (geteuid() != 0) return fn();
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, since after setuid the process may no longer change it. The child
    // leaves through _exit, which skips the exit handlers copied from the parent. Only fn's result
    // comes back; its changes to memory are lost.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace testing_support
