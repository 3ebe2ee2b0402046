// What a press and a release of the alert key do, without a window system: the
// handlers are called on the headless main thread as the hotkey service would.
#include <gtest/gtest.h>

#include <mutex>

#include <set>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "alert_key/press.hpp"
#include "alert_key/press_threads.hpp"
#include "alert_key/shortcut.hpp"
#include "alert_key/state.hpp"
#include "alert_request_server.hpp"
#include "os/hotkey.hpp"
#include "support.hpp"

using namespace testing_support;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Runs fn on the app's main thread and returns after it has finished. That wait is why the lambda
// may capture fn and done by reference, and why the checks after a call see what the handler did.
template <class F>
void on_main(TestApp& t, F fn) {
  std::promise<void> done;
  t.app().run_on_main([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Reads the names from /proc/self/task, where Linux has one directory per thread. A thread that
// ends between the listing and the open gives an empty name instead of an error, which matches
// none of the names looked for.
std::vector<std::string> thread_names() {
  std::vector<std::string> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (auto* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(fmt::format("/proc/self/task/{}/comm", e->d_name));
      std::string name;
      std::getline(in, name);
      out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

class AlertPress : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* label : {"main", "overlay"})
      for (const char* event : {"alert-sent", "alert-feedback", "alert-key"}) t.app().events().listen(label, event, 1);
  }
  // Press threads work with the app, so they must be done before the member t is destroyed, which
  // happens after TearDown. A thread still busy after 30 s fails the test.
  void TearDown() override { EXPECT_TRUE(zelk::alert_press_threads(t.app()).wait_idle(std::chrono::seconds(30))); }
  void sign_in(StandInServer& s) {
    ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", s.url()}, {"token", s.token()}}).json, "null");
  }
  zelk::AlertKeyState& state() { return *t.app().state<zelk::AlertKeyState>(); }
  TestApp t;
};

// The delayed reply opens a window of 1.5 s in which the press is under way. Within it the test
// shows that the handler has returned, the thread carries the press's name and the release gets
// through, and then waits for the outcome.
TEST_F(AlertPress, NumbersFromOneNamesTheThreadAndDoesNotWaitForTheNetwork) {
  StandInServer server;
  sign_in(server);
  server.script("/api/zelk", json::array({{{"status", 201}, {"delayMs", 1500}}}));

  const auto began = std::chrono::steady_clock::now();
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });
  // Far below the 1500 ms of the reply, so the handler cannot have waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(300));
  EXPECT_EQ(state().press_counter.load(), 1u);

  // The request is still waiting for its reply: its thread is there, by name.
  server.requests("/api/zelk", 1);
  auto names = thread_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "alert-1"), names.end());
  EXPECT_EQ(t.delivery_lines(), std::vector<std::string>{R"(main alert-key {"press_id":1,"state":"pressed"})"});

  // The release must come while the reply is still held back; that fixes "released" before the two
  // outcome events in the list below.
  on_main(t, [&] { zelk::on_alert_key_released(t.app()); });
  ASSERT_TRUE(zelk::alert_press_threads(t.app()).wait_idle(std::chrono::seconds(10)));
  auto got = t.delivery_lines();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1], R"(main alert-key {"press_id":1,"state":"released"})");
  EXPECT_TRUE(got[2].starts_with(R"(main alert-sent {"press_id":1,"ok":true,"status":201,"call":null,)"));
  EXPECT_EQ(got[3], R"(overlay alert-feedback {"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})");

  // The press thread and the main thread write independently: compare as sets, then the order that is fixed.
  auto lines = t.log_texts();
  lines.erase(lines.begin());  // the session line
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "#1 key pressed");
  // The press thread writes these three lines after the delayed reply, when the main thread is
  // done with the press and the release, so their place at the end is certain.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"#1 response 201 (alert sent)", "#1 page notified: result",
                                      "#1 overlay notified: result"}));
  // Sorted because "request sent" from the press thread can fall anywhere among the main thread's
  // later lines. The expected list has to be written in sorted order too.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"#1 key pressed", "#1 key released", "#1 overlay notified: result",
                                             "#1 page notified: pressed", "#1 page notified: released",
                                             "#1 page notified: result", "#1 request sent (attempt 1/3)",
                                             "#1 response 201 (alert sent)"}));
}

// No session is set, so both presses end without a request. Their outcome events mix with the key
// events in no fixed order, and the test therefore counts lines instead of using positions. The
// release has no number of its own: after presses 1 and 2 it reports 2.
TEST_F(AlertPress, ReleaseCarriesTheLatestPress) {
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });
  on_main(t, [&] { zelk::on_alert_key_released(t.app()); });
  ASSERT_TRUE(zelk::alert_press_threads(t.app()).wait_idle(std::chrono::seconds(10)));
  auto got = t.delivery_lines();
  EXPECT_EQ(std::count(got.begin(), got.end(), R"(main alert-key {"press_id":1,"state":"pressed"})"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), R"(main alert-key {"press_id":2,"state":"pressed"})"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), R"(main alert-key {"press_id":2,"state":"released"})"), 1);
  auto lines = t.log_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#2 key released"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#2 page notified: released"), lines.end());
}

TEST_F(AlertPress, ThreadThatCannotStartSendsInline) {
  StandInServer server;
  sign_in(server);
  // Fails every start with the text of EAGAIN, the error the system gives when it cannot create
  // another thread.
  zelk::alert_press_threads(t.app()).set_starter([](std::string, std::function<void()>) {
    return std::expected<void, std::string>(std::unexpected(std::system_category().message(EAGAIN)));
  });
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });

  auto lines = t.log_texts();
  // Sent inline, the alert runs on the main thread inside the press handler, so one thread writes
  // these lines and their order is fixed. The pressed notice comes after the result, because the
  // handler gets to it once the sending is over.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"#1 key pressed", "#1 thread failed (Resource temporarily unavailable), sending inline",
                                      "#1 request sent (attempt 1/3)", "#1 response 201 (alert sent)",
                                      "#1 page notified: result", "#1 overlay notified: result",
                                      "#1 page notified: pressed"}));
  auto got = t.delivery_lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].starts_with(R"(main alert-sent {"press_id":1,"ok":true,"status":201,"call":{)"));
  EXPECT_TRUE(got[1].starts_with(R"(overlay alert-feedback {"press_id":1,"ok":true,)"));
  EXPECT_EQ(got[2], R"(main alert-key {"press_id":1,"state":"pressed"})");
}

// The next press's thread waits ready ahead of it, and a press takes it over by name.
TEST_F(AlertPress, ReadyThreadTakesThePressAndLeavesASuccessor) {
  StandInServer server;
  sign_in(server);
  auto& threads = zelk::alert_press_threads(t.app());
  // A new thread names itself once it runs.
  auto ready_threads = [] {
    // Looks up to 250 times, 20 ms apart, so for about 5 s, and returns at the first sighting.
    for (int i = 0; i < 250; ++i) {
      auto names = thread_names();
      if (auto n = std::count(names.begin(), names.end(), "alert-next")) return n;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Spelled out because a lambda's return statements must agree on one type, and std::count
    // gives a ptrdiff_t here.
    return std::ptrdiff_t{0};
  };
  threads.prepare();
  threads.prepare();  // one is enough
  EXPECT_EQ(ready_threads(), 1);

  // The 1000 ms delay keeps alert-1 in its request while the names are read; during that time no
  // successor may be there yet.
  server.script("/api/zelk", json::array({{{"status", 201}, {"delayMs", 1000}}}));
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });
  server.requests("/api/zelk", 1);
  auto names = thread_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "alert-1"), names.end());
  EXPECT_EQ(std::count(names.begin(), names.end(), "alert-next"), 0) << "the ready thread became alert-1";

  ASSERT_TRUE(threads.wait_idle(std::chrono::seconds(10)));
  auto lines = t.log_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#1 response 201 (alert sent)"), lines.end());
  EXPECT_EQ(ready_threads(), 1) << "its successor waits for the next press";
}

TEST_F(AlertPress, ReplacedStarterRetiresTheReadyThread) {
  StandInServer server;
  sign_in(server);
  auto& threads = zelk::alert_press_threads(t.app());
  threads.prepare();
  // Set after prepare(), when a thread is already waiting that would not need the starter. The
  // press must still go through the new starter, fail there and be sent inline.
  threads.set_starter([](std::string, std::function<void()>) {
    return std::expected<void, std::string>(std::unexpected(std::system_category().message(EAGAIN)));
  });
  on_main(t, [&] { zelk::on_alert_key_pressed(t.app()); });
  auto lines = t.log_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#1 thread failed (Resource temporarily unavailable), sending inline"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "#1 response 201 (alert sent)"), lines.end());
}

// A hotkey service whose answers are set by the test.
struct ScriptedHotkeys : os::HotkeyService {
  // A default std::expected<void, std::string> is a success, so a test has to set just the step
  // that must fail.
  std::expected<void, std::string> unregister_result, register_result;
  std::vector<std::string> calls;
  std::expected<void, std::string> unregister_all() override {
    // Kept in call order, which shows that the old shortcut goes before the new one is registered,
    // and that nothing is registered after a failed removal.
    calls.push_back("unregister_all");
    return unregister_result;
  }
  std::expected<void, std::string> register_shortcut(std::string_view accelerator, std::function<void()>,
                                                     std::function<void()>) override {
    calls.push_back(fmt::format("register {}", accelerator));
    return register_result;
  }
};

TEST(AlertSetShortcut, AnswersAndLogLines) {
  {
    TestApp t;
    // No service has been given to this app. dump() puts the expected text into JSON quotes,
    // because errors are answered as JSON strings.
    EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json,
              json("the hotkey service is not available").dump());
    // Even without a service the wrong type is what gets reported, so the argument is checked
    // before the service is needed.
    EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", 5}}).json,
              json("invalid args `shortcut` for command `alert_set_shortcut`: expected a string, found the integer 5").dump());
  }
  struct Row {
    std::expected<void, std::string> unregister, reg;
    std::string answer;
    std::vector<std::string> calls, log;
  };
  // Success logs a line and answers null. A failed removal ends the command with no registration
  // and no log line, while a failed registration is logged with its reason.
  const Row rows[] = {
      {{}, {}, "null", {"unregister_all", "register Control+Alt+Q"}, {"- shortcut registered: Control+Alt+Q"}},
      {std::unexpected("cannot reach the X server"), {}, json("cannot reach the X server").dump(), {"unregister_all"}, {}},
      {{}, std::unexpected("taken"), json("taken").dump(), {"unregister_all", "register Control+Alt+Q"},
       {"- shortcut NOT registered: Control+Alt+Q: taken"}},
  };
  for (const auto& r : rows) {
    TestApp t;
    auto service = std::make_shared<ScriptedHotkeys>();
    service->unregister_result = r.unregister;
    service->register_result = r.reg;
    t.app().states().manage<os::HotkeyService>(service);
    EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, r.answer);
    EXPECT_EQ(service->calls, r.calls);
    EXPECT_EQ(t.log_texts(), r.log);
  }
}

// A hotkey service that keeps what is registered, and takes a moment for each step so
// that calls running side by side would interleave.
struct SlowHotkeys : os::HotkeyService {
  std::mutex mutex;
  std::set<std::string> registered;
  std::expected<void, std::string> unregister_all() override {
    // Sleeps before taking the lock. The mutex guards the set within one step but does not tie
    // removal and registration together, so keeping the pairs apart is left to the command under
    // test.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::scoped_lock lock(mutex);
    registered.clear();
    return {};
  }
  std::expected<void, std::string> register_shortcut(std::string_view accelerator, std::function<void()>,
                                                     std::function<void()>) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::scoped_lock lock(mutex);
    registered.emplace(accelerator);
    return {};
  }
};

// Calls made together (the page's Promise.all) run one after another: the last one's
// shortcut is the only one left.
TEST(AlertSetShortcut, CallsMadeTogetherLeaveTheLastOne) {
  TestApp t;
  auto service = std::make_shared<SlowHotkeys>();
  t.app().states().manage<os::HotkeyService>(service);
  const std::vector<std::string> keys = {"Control+Alt+Q", "Control+Alt+W", "Control+Alt+E", "Control+Alt+R",
                                         "Control+Alt+T", "Control+Alt+Y", "Control+Alt+U", "Control+Alt+I"};
  std::vector<std::future<shell::Answer>> answers;
  std::vector<shell::Invoke> calls;
  for (const auto& k : keys) {
    // A promise cannot be copied and must outlive this loop turn; the shared pointer lets the
    // responder hold it until the answer comes.
    auto done = std::make_shared<std::promise<shell::Answer>>();
    answers.push_back(done->get_future());
    calls.push_back(t.app().make_call("alert_set_shortcut", {{"shortcut", k}}, "main", "app://localhost",
                                      shell::Responder([done](const shell::Answer& a) { done->set_value(a); })));
  }
  // All in one turn of the main thread, in order.
  t.app().run_on_main([&t, calls = std::move(calls)]() mutable {
    for (auto& c : calls) t.app().handle(std::move(c));
  });
  // Waiting for every answer first means that the set and the log are read after the last call has
  // replied.
  for (auto& a : answers) EXPECT_EQ(a.get().json, "null");
  // If calls ran side by side, two removals could both come before two registrations and leave two
  // shortcuts. One after another, the eighth call clears what the seventh set.
  EXPECT_EQ(service->registered, std::set<std::string>{keys.back()});
  std::vector<std::string> expected;
  for (const auto& k : keys) expected.push_back("- shortcut registered: " + k);
  EXPECT_EQ(t.log_texts(), expected) << "one after another, in the order of the calls";
}

TEST(Accelerator, Parsing) {
  using M = os::Modifier;
  // Joins the flags with OR, the form in which parse_accelerator returns them; an empty list gives
  // 0.
  auto bits = [](std::initializer_list<M> ms) {
    unsigned b = 0;
    for (auto m : ms) b |= static_cast<unsigned>(m);
    return b;
  };
  struct Ok {
    std::string text;
    unsigned mods;
    std::string key;
  };
  // Case does not matter on input, and the result has one fixed spelling: "a" gives "A" and
  // "numpad5" gives "Numpad5". A key without modifiers is accepted.
  const Ok good[] = {
      {"Control+Alt+Q", bits({M::control, M::alt}), "Q"},
      {"Shift+1", bits({M::shift}), "1"},
      {"Control+Alt+Shift+Super+F12", bits({M::control, M::alt, M::shift, M::super}), "F12"},
      {"F8", 0, "F8"},
      {"a", 0, "A"},
      {"control+alt+numpad5", bits({M::control, M::alt}), "Numpad5"},
      {"Alt+NumpadAdd", bits({M::alt}), "NumpadAdd"},
      {"Super+Space", bits({M::super}), "Space"},
      {"Control+Backspace", bits({M::control}), "Backspace"},
      {"Alt+Left", bits({M::alt}), "Left"},
      {"Escape", 0, "Escape"},
  };
  for (const auto& g : good) {
    auto a = os::parse_accelerator(g.text);
    ASSERT_TRUE(a) << g.text << ": " << a.error();
    EXPECT_EQ(a->modifiers, g.mods) << g.text;
    EXPECT_EQ(a->key, g.key) << g.text;
  }
  // The last part is the key and the parts before it are modifiers, so "Q+W" fails on Q, and
  // "Control+Alt" ends in a modifier and has no key. F12 is accepted above, F0 and F13 are not.
  // The error repeats the shortcut as it was given.
  const std::pair<std::string, std::string> bad[] = {
      {"", "the shortcut \"\" has an empty part"},
      {"Control+", "the shortcut \"Control+\" has an empty part"},
      {"Control+Alt", "the shortcut \"Control+Alt\" has no key besides its modifiers"},
      {"Control+F13", "unknown key \"F13\" in the shortcut \"Control+F13\""},
      {"Control+F0", "unknown key \"F0\" in the shortcut \"Control+F0\""},
      {"Control+Alt+Banana", "unknown key \"Banana\" in the shortcut \"Control+Alt+Banana\""},
      {"Hyper+Q", "unknown modifier \"Hyper\" in the shortcut \"Hyper+Q\""},
      {"Q+W", "unknown modifier \"Q\" in the shortcut \"Q+W\""},
      {"Control+NumpadComma", "unknown key \"NumpadComma\" in the shortcut \"Control+NumpadComma\""},
  };
  for (const auto& [text, error] : bad) {
    auto a = os::parse_accelerator(text);
    ASSERT_FALSE(a) << text;
    EXPECT_EQ(a.error(), error);
  }
}

}  // namespace
