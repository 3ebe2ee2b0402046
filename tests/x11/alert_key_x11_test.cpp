// The alert key end to end without windows: the real X11 hotkey service, keys pressed
// with xdotool, the request to the stand-in server, the log and the events.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "alert_key/press.hpp"
#include "alert_key/press_threads.hpp"
#include "alert_key/shortcut.hpp"
#include "alert_request_server.hpp"
#include "os/hotkey.hpp"
#include "private_display.hpp"
#include "support.hpp"

using namespace std::chrono_literals;
using namespace testing_support;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The text goes through the shell, so quotes and other special characters in args would need care.
// ASSERT_EQ returns from this helper alone; the calling test runs on after a failure.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }


// Compares whole lines, so "#1 key pressed" isn't found in "#11 key pressed".
std::size_t count_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

// The condition is tried before the clock is read, also after each sleep. It therefore runs at
// least once, and a sleep that lasts too long on a busy machine doesn't turn a met condition into
// a failure.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class AlertKeyX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& app = t.app();
    auto s = os::make_hotkey_service(app.main_loop());
    ASSERT_TRUE(s) << s.error();
    // From here the app's state holds the service, and TearDown finds it there.
    app.states().manage<os::HotkeyService>(*s);
    // Both windows listen to all three events, so an event sent to the wrong window would show up
    // among the deliveries.
    for (const char* label : {"main", "overlay"})
      for (const char* event : {"alert-sent", "alert-feedback", "alert-key"}) app.events().listen(label, event, 1);
  }
  void TearDown() override {
    // The keys are released first, so that no new press begins while the threads of earlier ones
    // are awaited. The service is missing if SetUp failed before it was stored, since TearDown
    // runs even then.
    if (auto* s = t.app().state<os::HotkeyService>()) s->unregister_all();
    EXPECT_TRUE(zelk::alert_press_threads(t.app()).wait_idle(30s));
  }
  PrivateDisplay display;  // outlives the app and its hotkey service
  // Counts the presses, whatever their number, whose result has reached the overlay. It says
  // nothing about the release of the key, which tests have to await separately.
  std::size_t outcomes() {
    auto lines = t.log_texts();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.ends_with(" overlay notified: result");
    }));
  }
  TestApp t;
};

TEST_F(AlertKeyX11, ShortcutCommandRegistersReplacesAndRefuses) {
  EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, "null");
  // Setting the same shortcut again is accepted and replaces the first registration. If both
  // stayed, one key stroke would log two presses.
  EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, "null");
  xdotool("key ctrl+alt+q");
  // The result and the release are reported independently, so either may come last and both are
  // awaited. No session has been set, yet the press still ends with a result.
  ASSERT_TRUE(wait_until([&] { return outcomes() == 1 && count_of(t.log_texts(), "#1 page notified: released") == 1; }, 5s));
  // Time for a second, unwanted press to appear; that something didn't happen can only be seen by
  // waiting.
  std::this_thread::sleep_for(300ms);
  auto lines = t.log_texts();
  EXPECT_EQ(count_of(lines, "#1 key pressed"), 1u) << "one registration, one press";
  EXPECT_EQ(count_of(lines, "- shortcut registered: Control+Alt+Q"), 2u);

  // An unknown key is refused and leaves no alert key at all.
  const std::string error = "unknown key \"Banana\" in the shortcut \"Control+Alt+Banana\"";
  EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Banana"}}).json, json(error).dump());
  // Log lines that belong to no press carry "-" where the others have the press number.
  EXPECT_EQ(t.log_texts().back(), "- shortcut NOT registered: Control+Alt+Banana: " + error);
  xdotool("key ctrl+alt+q");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count_of(t.log_texts(), "#2 key pressed"), 0u);
}

TEST_F(AlertKeyX11, ShortcutTakenByAnotherProgram) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // X lets only one client grab a given key with given modifiers, and this second connection plays
  // the other program. Mod1 is normally the Alt key.
  XGrabKey(other, XKeysymToKeycode(other, XK_j), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  // Xlib buffers its requests. Without the sync the grab might not have reached the server when
  // the command below asks for the same key.
  XSync(other, False);
  const std::string error = "the shortcut \"Control+Alt+J\" is already taken by another program";
  EXPECT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+J"}}).json, json(error).dump());
  EXPECT_EQ(t.log_texts(), std::vector<std::string>{"- shortcut NOT registered: Control+Alt+J: " + error});
  XCloseDisplay(other);
}

TEST_F(AlertKeyX11, HeldKeyMakesOnePressWithItsEvents) {
  StandInServer server;
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", server.token()}}).json, "null");
  ASSERT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, "null");
  xdotool("keydown ctrl+alt+q");
  // Long enough for the X server to start repeating a held key, as it usually does. The repeats
  // must not count as presses of their own, which the missing "#2 key pressed" shows.
  std::this_thread::sleep_for(1s);
  xdotool("keyup ctrl+alt+q");
  ASSERT_TRUE(wait_until([&] { return count_of(t.log_texts(), "#1 page notified: released") == 1 && outcomes() == 1; }, 5s));
  std::this_thread::sleep_for(300ms);
  auto lines = t.log_texts();
  EXPECT_EQ(count_of(lines, "#1 key pressed"), 1u);
  EXPECT_EQ(count_of(lines, "#1 key released"), 1u);
  EXPECT_EQ(count_of(lines, "#1 response 201 (alert sent)"), 1u);
  EXPECT_EQ(count_of(lines, "#2 key pressed"), 0u);
  auto got = t.delivery_lines();
  // Pressed and released for the page, the answer for the page, and the feedback for the overlay.
  // The key is held for a second, so the answer arrives before the release; the order of the
  // middle two isn't checked.
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got.front(), R"(main alert-key {"press_id":1,"state":"pressed"})");
  EXPECT_EQ(got.back(), R"(main alert-key {"press_id":1,"state":"released"})");
  EXPECT_EQ(server.requests("/api/zelk", 1).size(), 1u);
}

TEST_F(AlertKeyX11, TwoPressesASecondApartEachSend) {
  StandInServer server;
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", server.token()}}).json, "null");
  ASSERT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, "null");
  xdotool("key ctrl+alt+q");
  std::this_thread::sleep_for(1s);
  xdotool("key ctrl+alt+q");
  ASSERT_TRUE(wait_until([&] { return outcomes() == 2; }, 10s));
  auto got = t.delivery_lines();
  // Prefixes, because the content of the call object isn't known in advance.
  auto has_prefix = [&](const std::string& p) {
    return std::count_if(got.begin(), got.end(), [&](const std::string& g) { return g.starts_with(p); });
  };
  // The first opens a call; the second finds it open. Each press has its own pair.
  EXPECT_EQ(has_prefix(R"(main alert-sent {"press_id":1,"ok":true,"status":201,"call":{)"), 1);
  EXPECT_EQ(has_prefix(R"(main alert-sent {"press_id":2,"ok":true,"status":200,"call":{)"), 1);
  EXPECT_EQ(has_prefix(R"(overlay alert-feedback {"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})"), 1);
  EXPECT_EQ(has_prefix(R"(overlay alert-feedback {"press_id":2,"ok":true,"reason":null,"retry_after":null,"status":200})"), 1);
  EXPECT_EQ(server.requests("/api/zelk", 2).size(), 2u);
}

TEST_F(AlertKeyX11, TwentyPressesInTwoSecondsLeaveTwentyWholeOutcomes) {
  StandInServer server;
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", server.token()}}).json, "null");
  ASSERT_EQ(t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json, "null");
  // The start of xdotool itself is within the measured time. Twenty repeats 45 ms apart take about
  // 0.9 s, which leaves more than a second to spare.
  const auto began = std::chrono::steady_clock::now();
  // About a second of presses, so a loaded machine still fits them into two.
  xdotool("key --repeat 20 --delay 1 --repeat-delay 45 ctrl+alt+q");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2100ms) << "twenty presses within two seconds";
  ASSERT_TRUE(wait_until([&] { return outcomes() == 20; }, 20s));
  // The overlay line may be written before its thread has ended, so the threads are awaited too.
  // The pause after it leaves time for the last lines of the releases.
  ASSERT_TRUE(zelk::alert_press_threads(t.app()).wait_idle(10s));
  std::this_thread::sleep_for(300ms);

  // Every line whole: time, press field, text.
  const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (#[1-9]\d*|-) [a-zA-Z].*)");
  std::istringstream in(t.read_log());
  std::size_t total = 0;
  // Presses overlap and write to one log, so a line mixed with another or cut short would fail the
  // pattern.
  for (std::string l; std::getline(in, l); ++total) EXPECT_TRUE(std::regex_match(l, shape)) << l;

  auto lines = t.log_texts();
  for (int n = 1; n <= 20; ++n) {
    // Only the first press opens a call; the later ones find it open. This also requires that the
    // first request reaches the server before the others.
    const std::string response = n == 1 ? "response 201 (alert sent)" : "response 200 (alert already open)";
    // c_str() keeps all the elements of one type; a std::string among the literals would leave the
    // list without a type to deduce.
    for (const std::string text : {"key pressed", "page notified: pressed", "request sent (attempt 1/3)",
                                   response.c_str(), "page notified: result", "overlay notified: result"})
      EXPECT_EQ(count_of(lines, fmt::format("#{} {}", n, text)), 1u) << n << " " << text;
  }
  const auto released = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" key released"); });
  EXPECT_EQ(released, 20);
  // The six texts above plus the release of the key and its notice to the page make eight, 162
  // lines in all. A repeated attempt or a doubled press would add lines and break the sum.
  EXPECT_EQ(total, 2 + 20 * 8u);  // session and shortcut, then eight lines a press
  EXPECT_EQ(server.requests("/api/zelk", 20).size(), 20u);
}

}  // namespace
