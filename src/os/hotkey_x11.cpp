// The X11 hotkey service: passive key grabs on the root window, on a display
// connection and a thread of its own. Every Xlib call of the service is made on
// that thread; other threads hand it jobs and wait for their results.
#include "os/hotkey.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "os/thread_name.hpp"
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

// Wakes the service thread. Jobs posted to the main thread hold it too, so it may outlive the service.
struct Waker {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ~Waker() {
    if (fd >= 0) close(fd);
  }
  void wake() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t v;
    while (read(fd, &v, sizeof v) > 0) {
    }
  }
};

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

struct Press {
  KeyCode code;
  std::shared_ptr<Handlers> handlers;
  std::shared_ptr<std::atomic<bool>> pressed_done;
  bool released = false;
};

using Result = std::expected<void, std::string>;

class X11Hotkeys final : public HotkeyService {
 public:
  explicit X11Hotkeys(MainPoster post) : post_(std::move(post)), waker_(std::make_shared<Waker>()) {}

  Result start() {
    if (waker_->fd < 0) return std::unexpected(std::string("cannot create the hotkey service's wake-up descriptor"));
    std::promise<Result> ready;
    auto f = ready.get_future();
    thread_ = std::thread([this, &ready] { loop(ready); });
    auto r = f.get();
    if (!r) thread_.join();
    return r;
  }

  ~X11Hotkeys() override {
    {
      std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    waker_->wake();
    if (thread_.joinable()) thread_.join();
  }

  Result unregister_all() override {
    return call([this]() -> Result {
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
    return call([this, text = std::string(accelerator), handlers]() -> Result {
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
  Result call(std::function<Result()> job) {
    if (std::this_thread::get_id() == thread_.get_id()) return job();
    auto done = std::make_shared<std::promise<Result>>();
    auto f = done->get_future();
    {
      std::scoped_lock lock(mutex_);
      if (stopping_) return std::unexpected(std::string("the hotkey service has stopped"));
      jobs_.push_back([done, job = std::move(job)] {
        try {
          done->set_value(job());
        } catch (const std::exception& e) {
          done->set_value(std::unexpected(std::string(e.what())));
        }
      });
    }
    waker_->wake();
    return f.get();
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

  void run_jobs() {
    std::deque<std::function<void()>> jobs;
    {
      std::scoped_lock lock(mutex_);
      jobs.swap(jobs_);
    }
    for (auto& j : jobs) j();
  }

  bool stopping() {
    std::scoped_lock lock(mutex_);
    return stopping_;
  }

  void on_key_press(const XKeyEvent& e) {
    if (!presses_.empty() && !presses_.back().released) return;  // still held: no second press
    for (const auto& g : grabs_) {
      if (g.code != e.keycode || (e.state & modifier_masks) != g.mods) continue;
      Press p{g.code, g.handlers, std::make_shared<std::atomic<bool>>(false)};
      presses_.push_back(p);
      next_poll_ = Clock::now() + release_poll;
      try {
        post_([h = p.handlers, done = p.pressed_done, waker = waker_] {
          try {
            if (h->pressed) h->pressed();
          } catch (...) {
          }
          done->store(true);
          waker->wake();
        });
      } catch (...) {
        p.pressed_done->store(true);
      }
      return;
    }
  }

  void on_key_release(const XKeyEvent& e) {
    if (presses_.empty() || presses_.back().released || presses_.back().code != e.keycode) return;
    if (!detectable_repeat_ && XEventsQueued(display_, QueuedAfterReading)) {
      // Without detectable auto-repeat a held key sends release+press pairs with one time stamp.
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == e.keycode && next.xkey.time == e.time) {
        XNextEvent(display_, &next);
        return;
      }
    }
    presses_.back().released = true;
  }

  void poll_key_state() {
    if (presses_.empty() || presses_.back().released || Clock::now() < next_poll_) return;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    const KeyCode c = presses_.back().code;
    if (!(keys[c / 8] & (1 << (c % 8)))) presses_.back().released = true;
    next_poll_ = Clock::now() + release_poll;
  }

  // Releases are delivered here, in press order, each once its pressed handler has returned.
  void deliver_releases() {
    while (!presses_.empty() && presses_.front().released && presses_.front().pressed_done->load()) {
      auto h = presses_.front().handlers;
      presses_.pop_front();
      try {
        if (h->released) h->released();
      } catch (...) {
      }
    }
  }

  void loop(std::promise<Result>& ready) {
    set_current_thread_name("hotkeys");
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
      ready.set_value(std::unexpected(std::string("cannot open the X display")));
      return;
    }
    root_ = DefaultRootWindow(display_);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    detectable_repeat_ = supported;
    numlock_ = find_numlock();
    ready.set_value({});

    const int xfd = ConnectionNumber(display_);
    for (;;) {
      run_jobs();
      if (stopping()) break;
      while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == KeyPress) on_key_press(ev.xkey);
        else if (ev.type == KeyRelease) on_key_release(ev.xkey);
      }
      poll_key_state();
      deliver_releases();
      if (XPending(display_)) continue;

      int timeout = -1;
      if (!presses_.empty() && !presses_.back().released) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_poll_ - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd fds[2] = {{xfd, POLLIN, 0}, {waker_->fd, POLLIN, 0}};
      poll(fds, 2, timeout);
      waker_->drain();
    }
    run_jobs();  // requests made before the stop still get their answer
    XCloseDisplay(display_);  // the server drops our grabs with the connection
    display_ = nullptr;
  }

  MainPoster post_;
  std::shared_ptr<Waker> waker_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;

  // Owned by the service thread.
  Display* display_ = nullptr;
  Window root_ = 0;
  unsigned numlock_ = Mod2Mask;
  bool detectable_repeat_ = false;
  std::vector<Grab> grabs_;
  std::deque<Press> presses_;
  Clock::time_point next_poll_{};
};

}  // namespace

std::expected<std::shared_ptr<HotkeyService>, std::string> make_hotkey_service(MainPoster run_on_main) {
  auto service = std::make_shared<X11Hotkeys>(std::move(run_on_main));
  if (auto r = service->start(); !r) return std::unexpected(r.error());
  return service;
}

}  // namespace os
