// The X11 hotkey service on a real X server (a private Xvfb per test), keys pressed with xdotool.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "os/hotkey.hpp"
#include "private_display.hpp"
#include "shell/headless.hpp"

using namespace std::chrono_literals;

namespace {

// Exercises the shortcut service against a live X server: the fixture registers shortcuts, a shell
// command injects key events, and the handlers log into a mutex-guarded record that the test body
// polls. The handlers run on threads other than the test's, so a test waits for a count of events
// before it compares their order. Extra X connections play competing programs, to check that a
// taken key is refused and that unregistering gives it back.
void xdotool(const std::string& args) {
  // A fatal assertion returns from this helper alone: the failure is recorded, but the calling
  // test carries on.
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    // The predicate is tried before the clock, so a condition that already holds returns without
    // sleeping.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// What the handlers saw, with where and when they ran.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<bool> on_main;
  std::vector<std::thread::id> threads;
  // begun grows with events, one entry per add(); ended is filled by end() in the order handlers
  // finish, so equal indexes match only while handlers do not overlap.
  std::vector<std::chrono::steady_clock::time_point> begun, ended;
  void add(const char* what, bool main) {
    std::scoped_lock lock(mutex);
    events.push_back(what);
    on_main.push_back(main);
    threads.push_back(std::this_thread::get_id());
    begun.push_back(std::chrono::steady_clock::now());
  }
  void end() {
    std::scoped_lock lock(mutex);
    ended.push_back(std::chrono::steady_clock::now());
  }
  std::size_t count() {
    std::scoped_lock lock(mutex);
    return events.size();
  }
  // Copies under the lock, so the caller can compare at leisure while handlers may still append.
  std::vector<std::string> copy() {
    std::scoped_lock lock(mutex);
    return events;
  }
};

class X11Hotkey : public ::testing::Test {
 protected:
  void SetUp() override {
    // These callbacks capture the fixture and use main, so main has to outlive the service.
    auto s = os::make_hotkey_service({[this](std::function<void()> fn) { main.run_on_main(std::move(fn)); },
                                      [this] { return main.on_main_thread(); },
                                      [this](int fd, std::function<void()> f) { return main.watch_readable(fd, std::move(f)); }});
    ASSERT_TRUE(s) << s.error();
    service = *s;
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when service is still null. Unregistering comes
    // first because the handlers write to seen, a member of this fixture.
    if (service) service->unregister_all();
    service.reset();
  }
  // press_work delays only the pressed handler, between its add() and its end().
  std::expected<void, std::string> add(const std::string& text, std::chrono::milliseconds press_work = 0ms) {
    return service->register_shortcut(
        text,
        [this, press_work] {
          seen.add("pressed", main.on_main_thread());
          std::this_thread::sleep_for(press_work);
          seen.end();
        },
        [this] {
          seen.add("released", main.on_main_thread());
          seen.end();
        });
  }
  PrivateDisplay display;  // first in, last out: the service's connection must close before it
  shell::HeadlessBackend main;
  std::shared_ptr<os::HotkeyService> service;
  Seen seen;
};

TEST_F(X11Hotkey, HoldingMakesOnePressAndOneRelease) {
  ASSERT_TRUE(add("Control+Alt+Q"));
  xdotool("keydown ctrl+alt+q");
  // Holding the key gives auto-repeat time to start; repeats must not be logged as further
  // presses.
  std::this_thread::sleep_for(1s);
  xdotool("keyup ctrl+alt+q");
  ASSERT_TRUE(wait_until([&] { return seen.count() >= 2; }));
  // The wait above ends at two events; this pause lets a surplus third one arrive and fail the
  // comparison.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(seen.copy(), (std::vector<std::string>{"pressed", "released"}));
  EXPECT_TRUE(seen.on_main[0]) << "the pressed handler runs on the main thread";
  EXPECT_FALSE(seen.on_main[1]) << "the released handler runs on the service's thread";
  // Not being on the main thread could still mean the test's own thread; this rules that out.
  EXPECT_NE(seen.threads[1], std::this_thread::get_id());
}

TEST_F(X11Hotkey, ReleaseWaitsForThePressedHandler) {
  // The key is up long before the pressed handler returns.
  ASSERT_TRUE(add("Control+Alt+P", 1500ms));
  xdotool("key ctrl+alt+p");
  ASSERT_TRUE(wait_until([&] { return seen.count() >= 2; }));
  EXPECT_EQ(seen.copy(), (std::vector<std::string>{"pressed", "released"}));
  // Index 0 is the press, 1 the release: if the press handler starts at 0 ms and sleeps 1500, the
  // release may not begin before 1500.
  EXPECT_GE(seen.begun[1], seen.ended[0]);
}

TEST_F(X11Hotkey, LockKeysDoNotMatter) {
  ASSERT_TRUE(add("Control+Alt+Q"));
  // X matches a key grab on the exact modifier state, lock bits included, so a grab for
  // Control+Alt alone would miss the key while a lock is on.
  const std::vector<std::string> locks[] = {{}, {"Num_Lock"}, {"Caps_Lock"}, {"Num_Lock", "Caps_Lock"}};
  for (const auto& on : locks) {
    // The log is never cleared between rounds. Each adds two events, so the fourth starts at 6 and
    // compares entries 6 and 7.
    const auto before = seen.count();
    for (const auto& k : on) xdotool("key " + k);
    xdotool("keydown ctrl+alt+q");
    std::this_thread::sleep_for(600ms);
    xdotool("keyup ctrl+alt+q");
    for (const auto& k : on) xdotool("key " + k);  // back off
    ASSERT_TRUE(wait_until([&] { return seen.count() >= before + 2; })) << on.size();
    std::this_thread::sleep_for(200ms);
    auto events = seen.copy();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()),
              (std::vector<std::string>{"pressed", "released"}))
        << fmt::format("{}", fmt::join(on, "+"));
  }
}

TEST_F(X11Hotkey, KeysAndModifiersMustMatch) {
  ASSERT_TRUE(add("Control+Alt+Shift+F7"));
  xdotool("key ctrl+alt+F7");  // Shift missing
  xdotool("key ctrl+alt+shift+F8");
  // An event that must not come cannot be polled for, hence a fixed wait.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(seen.count(), 0u);
  // The exact combination must still fire, which shows the zero above did not come from a dead
  // registration.
  xdotool("key ctrl+alt+shift+F7");
  ASSERT_TRUE(wait_until([&] { return seen.count() >= 2; }));
}

TEST_F(X11Hotkey, NamedKeysRegister) {
  for (const char* text : {"Control+Alt+Space", "Super+F12", "Alt+Numpad5", "Control+NumpadAdd", "Shift+Escape",
                           "Control+Alt+Up", "Alt+Backspace", "Control+Tab", "Control+Enter", "Alt+7"}) {
    EXPECT_TRUE(add(text)) << text;
  }
  // Drops the whole batch, so the key press below can only reach the one shortcut added next.
  ASSERT_TRUE(service->unregister_all());
  ASSERT_TRUE(add("Alt+Numpad5"));
  xdotool("key alt+KP_Begin");  // the keypad's 5 with NumLock off
  ASSERT_TRUE(wait_until([&] { return seen.count() >= 2; }));
}

TEST_F(X11Hotkey, UnparsableTextIsRefused) {
  auto r = add("Control+Alt+Banana");
  // Reading error() is valid only when the result holds no value, so this check has to be fatal.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown key \"Banana\" in the shortcut \"Control+Alt+Banana\"");
}

// Another X client: its own connection, grabbing a key on the root window.
class OtherClient {
 public:
  // A null name makes Xlib read DISPLAY, which the fixture has pointed at its private server.
  OtherClient() : d_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (d_) XCloseDisplay(d_);
  }
  // True when the grab succeeded (no BadAccess).
  bool grab(KeySym sym, unsigned mods) {
    // Static because Xlib takes a plain function pointer: the lambda cannot capture, but it can
    // reach a static.
    static int code;
    code = 0;
    // Flushes earlier requests, so their errors go to the previous handler and not into code.
    XSync(d_, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
      code = e->error_code;
      return 0;
    });
    XGrabKey(d_, XKeysymToKeycode(d_, sym), mods, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues a request and gets no reply. Without this round trip a BadAccess could
    // arrive after code was read, and a refused grab would look granted.
    XSync(d_, False);
    XSetErrorHandler(previous);
    return code == 0;
  }

 private:
  Display* d_;
};

TEST_F(X11Hotkey, KeyHeldByAnotherProgramIsRefused) {
  OtherClient other;
  ASSERT_TRUE(other.grab(XK_w, ControlMask | Mod1Mask));
  auto r = add("Control+Alt+W");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the shortcut \"Control+Alt+W\" is already taken by another program");
  // Nothing of ours stays behind: with the lock variants, a third client gets them all.
  OtherClient third;
  // The other client still holds the plain combination, so the Caps Lock variant is tried; it is
  // free only if the refused registration kept none of its grabs.
  EXPECT_TRUE(third.grab(XK_w, ControlMask | Mod1Mask | LockMask));
}

TEST_F(X11Hotkey, UnregisterAllFreesTheKey) {
  ASSERT_TRUE(add("Control+Alt+E"));
  {
    OtherClient other;
    // The server refuses a second client the same key and modifiers, so failure here proves the
    // grab is held.
    EXPECT_FALSE(other.grab(XK_e, ControlMask | Mod1Mask)) << "ours while registered";
  }
  ASSERT_TRUE(service->unregister_all());
  OtherClient other;
  EXPECT_TRUE(other.grab(XK_e, ControlMask | Mod1Mask));
}

TEST_F(X11Hotkey, PressesFromTwoRegistrationsOfOneText) {
  ASSERT_TRUE(add("Control+Alt+R"));
  ASSERT_TRUE(add("Control+Alt+R"));  // the same grab: the later handlers replace the first
  xdotool("key ctrl+alt+r");
  ASSERT_TRUE(wait_until([&] { return seen.count() >= 2; }));
  std::this_thread::sleep_for(300ms);
  // Had both handler pairs stayed active, one key press would have logged four events.
  EXPECT_EQ(seen.count(), 2u);
}

}  // namespace
