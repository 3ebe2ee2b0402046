#pragma once
// One call from a page: name, argument object, calling window and a one-shot answer.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/window.hpp"

namespace shell {

class App;
class Backend;

// A call's answer as JSON text: the success value, or a JSON string holding the error.
struct Answer {
  bool ok = false;
  std::string json;

  static Answer value(const nlohmann::ordered_json& v) { return {true, v.dump()}; }
  static Answer null() { return {true, "null"}; }
  static Answer error(std::string_view text) {
    return {false, nlohmann::ordered_json(std::string(text)).dump()};
  }
  // As the page bridge reads it (src/shell/bridge.js): "1" and the value, or "0" and the error.
  std::string framed() const { return (ok ? "1" : "0") + json; }
};

// Answers a call exactly once. Copies share one answer; a call whose last copy
// goes away unanswered is answered with an error, so no page promise hangs.
class Responder {
 public:
  using Sink = std::function<void(const Answer&)>;
  Responder() = default;
  explicit Responder(Sink sink);
  // False when the call was answered already; the answer is then dropped.
  bool respond(const Answer& answer) const;
  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

inline constexpr std::string_view dropped_answer_text = "the command ended without an answer";

class Window {
 public:
  Window() = default;
  Window(std::string label, Backend* backend) : label_(std::move(label)), backend_(backend) {}
  const std::string& label() const { return label_; }
  // With ignore true, clicks and movements pass through the window.
  std::expected<void, std::string> set_ignore_cursor_events(bool ignore) const;
  std::expected<void, std::string> show() const;
  std::expected<void, std::string> hide() const;
  std::expected<void, std::string> unminimize() const;
  std::expected<void, std::string> set_focus() const;
  std::expected<void, std::string> set_size(double width, double height) const;
  std::expected<void, std::string> set_position(double x, double y) const;
  // See NativeWindow::set_visible_region.
  std::expected<void, std::string> set_visible_region(std::vector<Rect> rects) const;
  void on_event(WindowEventHandler handler) const;

 private:
  // Runs op on the window, on the main thread.
  template <class F>
  std::expected<void, std::string> on_main(F op) const;

  std::string label_;
  Backend* backend_ = nullptr;
};

struct Invoke {
  std::string command;
  nlohmann::json args;  // the page's argument object
  Window window;
  std::string origin;   // where the calling page came from, as the web view reports it
  App* app = nullptr;
  Responder responder;
};

// One call as the page bridge sends it: the JSON text {"cmd": name, "args": {...}}.
struct PageMessage {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};
inline constexpr std::string_view not_a_command_text = "the call is not a command";
inline constexpr std::string_view too_deep_text = "the call's arguments are nested too deeply";
// The call, or the error its page gets: not_a_command_text, or too_deep_text for a
// text nested deeper than json_max_depth (copying such a value would overflow the stack).
std::expected<PageMessage, std::string> read_page_message(std::string_view text);

}  // namespace shell
