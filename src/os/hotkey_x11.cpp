// The X11 hotkey service: passive key grabs on the root window. The grabs' connection
// is used on the main thread only; other threads hand it jobs and wait for their results.
#include "os/hotkey.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "os/thread_name.hpp"
#include "os/waker.hpp"
#include "os/x11_error_trap.hpp"

namespace os {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto release_poll = std::chrono::milliseconds(50);
constexpr unsigned modifier_masks = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

KeySym keysym_of(std::string_view key) {
  struct Named {
    std::string_view name;
    KeySym sym;
  };
  static constexpr Named table[] = {
      {"Space", XK_space}, {"Enter", XK_Return}, {"Escape", XK_Escape}, {"Tab", XK_Tab},
      {"Backspace", XK_BackSpace}, {"Up", XK_Up}, {"Down", XK_Down}, {"Left", XK_Left},
      {"Right", XK_Right}, {"NumpadAdd", XK_KP_Add}, {"NumpadSubtract", XK_KP_Subtract},
      {"NumpadMultiply", XK_KP_Multiply}, {"NumpadDivide", XK_KP_Divide},
      {"NumpadDecimal", XK_KP_Decimal}, {"NumpadEnter", XK_KP_Enter}, {"NumpadEqual", XK_KP_Equal},
  };
  for (const auto& n : table)
    if (n.name == key) return n.sym;
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
  if (key.size() == 7 && key.starts_with("Numpad")) return XK_KP_0 + (key[6] - '0');
  if (key.size() >= 2 && key[0] == 'F') return XK_F1 + (std::stoi(std::string(key.substr(1))) - 1);
  return NoSymbol;
}

unsigned x_modifiers(unsigned modifiers) {
  unsigned m = 0;
  if (modifiers & static_cast<unsigned>(Modifier::control)) m |= ControlMask;
  if (modifiers & static_cast<unsigned>(Modifier::alt)) m |= Mod1Mask;
  if (modifiers & static_cast<unsigned>(Modifier::shift)) m |= ShiftMask;
  if (modifiers & static_cast<unsigned>(Modifier::super)) m |= Mod4Mask;
  return m;
}

using x11::ErrorTrap;

struct Handlers {
  std::function<void()> pressed;
  std::function<void()> released;
};

struct Grab {
  std::string text;
  KeyCode code;
  unsigned mods;
  std::shared_ptr<Handlers> handlers;
};

// A press whose pressed handler has returned, as the service thread follows it.
struct Press {
  std::uint64_t id;
  KeyCode code;
  std::shared_ptr<Handlers> handlers;
  bool released = false;
};

using Result = std::expected<void, std::string>;

// The grabs and their key events live on the main thread, on a display connection of
// their own: a press runs its handler there at once. The service thread follows held
// keys (with a second connection, for the key map) and runs the released handlers.
class X11Hotkeys final : public HotkeyService {
 public:
  explicit X11Hotkeys(MainLoop main) : main_(std::move(main)) {}

  Result start() {
    if (waker_.fd < 0) return std::unexpected(std::string("cannot create the hotkey service's wake-up descriptor"));
    auto opened = on_main([this]() -> Result {
      display_ = XOpenDisplay(nullptr);
      if (!display_) return std::unexpected(std::string("cannot open the X display"));
      root_ = DefaultRootWindow(display_);
      Bool supported = False;
      XkbSetDetectableAutoRepeat(display_, True, &supported);
      detectable_repeat_ = supported;
      numlock_ = find_numlock();
      hint_ = ConnectionNumber(display_);
      unwatch_ = main_.watch(hint_, [this] { read_events(); });
      return {};
    });
    if (!opened) return opened;
    thread_ = std::thread([this] { follow_presses(); });
    return {};
  }

  ~X11Hotkeys() override {
    {
      std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    waker_.wake();
    if (thread_.joinable()) thread_.join();
    if (keymap_) XCloseDisplay(keymap_);
    // The server drops our grabs with the connection.
    (void)on_main([this]() -> Result {
      if (unwatch_) unwatch_();
      if (display_) {
        // Others may hold a duplicate of the connection (the event hint): once the display
        // has said goodbye, the socket is ended for them too, or the server would keep it.
        const int kept = fcntl(ConnectionNumber(display_), F_DUPFD_CLOEXEC, 0);
        XCloseDisplay(display_);
        if (kept >= 0) {
          shutdown(kept, SHUT_RDWR);
          close(kept);
        }
      }
      display_ = nullptr;
      return {};
    });
  }

  int event_hint() const override { return hint_; }

  Result unregister_all() override {
    return on_main([this]() -> Result {
      if (grabs_.empty()) return {};
      ErrorTrap trap(display_);
      for (const auto& g : grabs_) ungrab(g.code, g.mods);
      int err = trap.first_error();
      grabs_.clear();  // whatever the server said, none of them is ours any more
      if (err) return std::unexpected(fmt::format("cannot remove the shortcuts: {}", error_text(err)));
      return {};
    });
  }

  Result register_shortcut(std::string_view accelerator, std::function<void()> on_pressed,
                           std::function<void()> on_released) override {
    auto handlers = std::make_shared<Handlers>(Handlers{std::move(on_pressed), std::move(on_released)});
    return on_main([this, text = std::string(accelerator), handlers]() -> Result {
      auto accel = parse_accelerator(text);
      if (!accel) return std::unexpected(accel.error());
      const KeyCode code = XKeysymToKeycode(display_, keysym_of(accel->key));
      if (code == 0) return std::unexpected(fmt::format("the key \"{}\" is not on this keyboard", accel->key));
      const unsigned mods = x_modifiers(accel->modifiers);
      for (auto& g : grabs_) {
        if (g.code == code && g.mods == mods) {
          g.handlers = handlers;  // ours already: only the handlers change
          return {};
        }
      }
      ErrorTrap trap(display_);
      for (unsigned v : variants())
        XGrabKey(display_, code, mods | v, root_, False, GrabModeAsync, GrabModeAsync);
      if (int err = trap.first_error()) {
        ungrab(code, mods);
        trap.first_error();
        if (err == BadAccess)
          return std::unexpected(fmt::format("the shortcut \"{}\" is already taken by another program", text));
        return std::unexpected(fmt::format("cannot register the shortcut \"{}\": {}", text, error_text(err)));
      }
      grabs_.push_back({text, code, mods, handlers});
      return {};
    });
  }

 private:
  // Runs a job on the main thread and answers its result. Jobs make round trips, which
  // may queue key events that the descriptor will not announce again: they are read after.
  Result on_main(std::function<Result()> job) {
    auto run = [this, job = std::move(job)]() -> Result {
      Result r = job();
      if (display_) read_events();
      return r;
    };
    if (main_.is_current()) return run();
    auto done = std::make_shared<std::promise<Result>>();
    auto f = done->get_future();
    main_.post([done, run = std::move(run)] {
      try {
        done->set_value(run());
      } catch (const std::exception& e) {
        done->set_value(std::unexpected(std::string(e.what())));
      }
    });
    try {
      return f.get();
    } catch (const std::future_error&) {
      return std::unexpected(std::string("the hotkey service has stopped"));
    }
  }

  std::array<unsigned, 4> variants() const { return {0u, LockMask, numlock_, LockMask | numlock_}; }

  void ungrab(KeyCode code, unsigned mods) {
    for (unsigned v : variants()) XUngrabKey(display_, code, mods | v, root_);
  }

  std::string error_text(int code) {
    char buf[256] = {};
    XGetErrorText(display_, code, buf, sizeof buf);
    return buf;
  }

  unsigned find_numlock() {
    unsigned mask = 0;
    const KeyCode nl = XKeysymToKeycode(display_, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
      for (int m = 0; m < 8 && nl; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[m * map->max_keypermod + k] == nl) mask = 1u << m;
      XFreeModifiermap(map);
    }
    return mask ? mask : Mod2Mask;
  }

  // --- main thread ---

  void read_events() {
    while (XPending(display_)) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == KeyPress) on_key_press(ev.xkey);
      else if (ev.type == KeyRelease) on_key_release(ev.xkey);
    }
  }

  void on_key_press(const XKeyEvent& e) {
    if (held_.load() != 0) return;  // still held: no second press
    for (const auto& g : grabs_) {
      if (g.code != e.keycode || (e.state & modifier_masks) != g.mods) continue;
      const std::uint64_t id = ++presses_made_;
      held_.store(id);
      held_code_ = g.code;
      try {
        if (g.handlers->pressed) g.handlers->pressed();
      } catch (...) {
      }
      {
        std::scoped_lock lock(mutex_);
        begun_.push_back({id, g.code, g.handlers});
      }
      waker_.wake();
      return;
    }
  }

  void on_key_release(const XKeyEvent& e) {
    const std::uint64_t id = held_.load();
    if (id == 0 || held_code_ != e.keycode) return;
    if (!detectable_repeat_ && XEventsQueued(display_, QueuedAfterReading)) {
      // Without detectable auto-repeat a held key sends release+press pairs with one time stamp.
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == e.keycode && next.xkey.time == e.time) {
        XNextEvent(display_, &next);
        return;
      }
    }
    mark_released(id);
  }

  // From either thread: the press is over, and a new one may begin.
  void mark_released(std::uint64_t id) {
    std::uint64_t expected = id;
    if (!held_.compare_exchange_strong(expected, 0)) return;
    {
      std::scoped_lock lock(mutex_);
      released_.push_back(id);
    }
    waker_.wake();
  }

  // --- service thread ---

  void follow_presses() {
    set_current_thread_name("hotkeys");
    std::deque<Press> presses;
    Clock::time_point next_poll{};
    for (;;) {
      std::vector<std::uint64_t> released;
      {
        std::scoped_lock lock(mutex_);
        if (stopping_) break;
        for (auto& p : begun_) {
          presses.push_back(std::move(p));
          next_poll = Clock::now() + release_poll;
        }
        begun_.clear();
        released.swap(released_);
      }
      for (auto id : released)
        for (auto& p : presses)
          if (p.id == id) p.released = true;
      // The key's release may never reach us (the grab ended elsewhere): ask the key map.
      if (!presses.empty() && !presses.back().released && Clock::now() >= next_poll) {
        if (!still_down(presses.back().code)) {
          presses.back().released = true;
          std::uint64_t expected = presses.back().id;
          held_.compare_exchange_strong(expected, 0);
        }
        next_poll = Clock::now() + release_poll;
      }
      // In press order.
      while (!presses.empty() && presses.front().released) {
        auto h = presses.front().handlers;
        presses.pop_front();
        try {
          if (h->released) h->released();
        } catch (...) {
        }
      }
      int timeout = -1;
      if (!presses.empty() && !presses.back().released) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_poll - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd fd{waker_.fd, POLLIN, 0};
      poll(&fd, 1, timeout);
      waker_.drain();
    }
  }

  // Asks the key map on its own connection, opened when first needed: start-up need not
  // wait for a second connection. Without one, the key counts as still down.
  bool still_down(KeyCode code) {
    if (!keymap_) keymap_ = XOpenDisplay(nullptr);
    if (!keymap_) return true;
    char keys[32] = {};
    XQueryKeymap(keymap_, keys);
    return keys[code / 8] & (1 << (code % 8));
  }

  MainLoop main_;
  Waker waker_;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Press> begun_;             // from the main thread, once their handler returned
  std::vector<std::uint64_t> released_;  // from the main thread's release events
  std::atomic<std::uint64_t> held_{0};   // the press still held, 0 when none
  int hint_ = -1;                        // the grabs' connection; set once, before any thread reads it

  // Main thread only.
  Display* display_ = nullptr;
  std::function<void()> unwatch_;
  Window root_ = 0;
  unsigned numlock_ = Mod2Mask;
  bool detectable_repeat_ = false;
  std::vector<Grab> grabs_;
  std::uint64_t presses_made_ = 0;
  KeyCode held_code_ = 0;

  // Service thread only (and the destructor, once it has ended).
  Display* keymap_ = nullptr;
};

}  // namespace

std::expected<std::shared_ptr<HotkeyService>, std::string> make_hotkey_service(MainLoop main) {
  auto service = std::make_shared<X11Hotkeys>(std::move(main));
  if (auto r = service->start(); !r) return std::unexpected(r.error());
  return service;
}

}  // namespace os
