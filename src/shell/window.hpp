#pragma once
// What the shell knows of windows, monitors, icons and the tray, independent of
// any window system.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Sizes and positions are logical pixels; the backend scales them by the monitor.
struct WindowSettings {
  std::string label;
  std::string page;  // a path of the page origin, such as "index.html"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  bool visible = true;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool focus = true;          // takes the focus when shown
  bool skip_taskbar = false;
  bool shadow = true;
};

struct MonitorInfo {
  double width = 0;   // the whole rectangle, physical pixels
  double height = 0;
  double scale = 1;   // physical pixels per logical pixel
};

// 8-bit RGBA, rows top to bottom, not premultiplied.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// A rectangle of a window, in logical pixels from its top left corner.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

enum class WindowEvent { close_requested };

// A window event handler answers true to stop the window system's own handling
// (for a close request: the window stays).
using WindowEventHandler = std::function<bool(WindowEvent)>;

// One window of the window system, made by the backend. Its operations are called
// on the main thread only (shell::Window takes them there).
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // With ignore true, clicks and movements pass through the window.
  virtual std::expected<void, std::string> set_ignore_cursor_events(bool ignore) = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> hide() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  virtual std::expected<void, std::string> set_size(double width, double height) = 0;
  virtual std::expected<void, std::string> set_position(double x, double y) = 0;
  // Where a transparent window has content. A screen without a compositor cannot blend
  // the window with what lies beneath and would show its clear parts black, so there
  // only these rectangles are drawn (none: nothing at all); with a compositor the whole
  // window is. A transparent window starts with no rectangle.
  virtual std::expected<void, std::string> set_visible_region(std::vector<Rect> rects) = 0;
  // One handler per window; a later one replaces it.
  virtual void on_event(WindowEventHandler handler) = 0;
};

struct MenuItem {
  std::string id;
  std::string text;
};

struct TrayClick {
  enum class Button { left, right, middle } button = Button::left;
  bool up = true;  // the button was released
};

struct TraySettings {
  const Icon* icon = nullptr;
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = true;
  std::function<void(std::string_view id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

}  // namespace shell
