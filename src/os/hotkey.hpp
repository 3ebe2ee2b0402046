#pragma once
// System-wide shortcuts with pressed and released events.
//
// An accelerator text is modifier names ("Control", "Alt", "Shift", "Super") and one
// key name joined by "+": a letter, a digit, "Numpad0".."Numpad9", "NumpadAdd",
// "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",
// "NumpadEqual", "F1".."F12", "Space", "Enter", "Escape", "Tab", "Backspace", "Up",
// "Down", "Left", "Right". Names are matched without regard to letter case.
//
// Holding a shortcut makes one press. The pressed handler runs on the main thread: the
// service reads the key events there, so a press wakes no other thread first. The
// released handler runs on the service's own thread once the key is up, always after
// the pressed handler of the same press has returned.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/main_loop.hpp"

namespace os {

enum class Modifier : unsigned { control = 1, alt = 2, shift = 4, super = 8 };

struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  std::string key;         // the key name as the table spells it ("Q", "Numpad5", "F8")
};

// The parsed text, or the error shown to the member.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  // Removes every shortcut this program registered, with its handlers.
  virtual std::expected<void, std::string> unregister_all() = 0;
  virtual std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                             std::function<void()> on_pressed,
                                                             std::function<void()> on_released) = 0;
  // A descriptor that turns readable when the window system sends the service an event,
  // or -1. A thread may wait on a duplicate of it (never read it) to be awake when a
  // press comes; the service ends the connection itself when it stops.
  virtual int event_hint() const { return -1; }
};

// The service of this system's window system, or why there is none (no display).
// From the main thread (its loop need not run yet) or from another thread while the
// main loop runs.
std::expected<std::shared_ptr<HotkeyService>, std::string> make_hotkey_service(MainLoop main);

}  // namespace os
