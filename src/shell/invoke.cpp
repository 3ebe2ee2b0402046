/*
 * Carries a page's call from its JSON text to a single answer, and takes window operations to the
 * main thread. Copies of a Responder share one atomic flag that decides which answer reaches the
 * sink. A Window holds only a label and a backend pointer, so the native window is looked up anew
 * for each operation.
 */
#include "shell/invoke.hpp"

#include <atomic>

#include "shell/app.hpp"
#include "shell/json_depth.hpp"

namespace shell {

struct Responder::Shared {
  explicit Shared(Sink s) : sink(std::move(s)) {}
  // Runs when the last copy goes away. A throwing sink is caught here because an exception leaving
  // a destructor would end the program.
  ~Shared() {
    if (!done.exchange(true)) {
      try {
        sink(Answer::error(dropped_answer_text));
      } catch (...) {
      }
    }
  }
  Sink sink;
  std::atomic<bool> done{false};
};

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>(std::move(sink))) {}

bool Responder::respond(const Answer& answer) const {
  // The exchange lets exactly one of several racing callers through. The flag is set before the
  // sink runs, so a sink that throws still counts as answered. A default-constructed Responder has
  // no sink and reports itself as answered.
  if (!shared_ || shared_->done.exchange(true)) return false;
  shared_->sink(answer);
  return true;
}

bool Responder::answered() const { return !shared_ || shared_->done.load(); }

std::expected<PageMessage, std::string> read_page_message(std::string_view text) {
  auto msg = parse_json_limited(text);
  if (msg.is_discarded()) {
    bool json = false;
    try {
      // Tells the two causes of a discarded value apart: 65 nested arrays are valid JSON and give
      // too_deep_text, while a lone "{" gives not_a_command_text.
      json = nlohmann::json::accept(text);
    } catch (...) {
    }
    return std::unexpected(std::string(json ? too_deep_text : not_a_command_text));
  }
  auto cmd = msg.is_object() ? msg.find("cmd") : msg.end();
  if (!msg.is_object() || cmd == msg.end() || !cmd->is_string())
    return std::unexpected(std::string(not_a_command_text));
  PageMessage out;
  out.command = cmd->get<std::string>();
  // Without "args" the command gets an empty object; a value that is present is passed on whatever
  // its type.
  if (auto args = msg.find("args"); args != msg.end()) out.args = std::move(*args);
  return out;
}

namespace {
constexpr std::string_view gone_text = "the window is gone";
}

template <class F>
std::expected<void, std::string> Window::on_main(F op) const {
  if (!backend_) return std::unexpected(std::string(gone_text));
  // The lambda borrows op and the label, so it must have finished before on_main returns.
  return backend_->call_on_main([b = backend_, &label = label_, &op]() -> std::expected<void, std::string> {
    auto w = b->find_window(label);
    if (!w) return std::unexpected(std::string("window not found"));
    return op(*w);
  });
}

std::expected<void, std::string> Window::set_ignore_cursor_events(bool ignore) const {
  return on_main([ignore](NativeWindow& w) { return w.set_ignore_cursor_events(ignore); });
}
std::expected<void, std::string> Window::show() const {
  return on_main([](NativeWindow& w) { return w.show(); });
}
std::expected<void, std::string> Window::hide() const {
  return on_main([](NativeWindow& w) { return w.hide(); });
}
std::expected<void, std::string> Window::unminimize() const {
  return on_main([](NativeWindow& w) { return w.unminimize(); });
}
std::expected<void, std::string> Window::set_focus() const {
  return on_main([](NativeWindow& w) { return w.set_focus(); });
}
std::expected<void, std::string> Window::set_size(double width, double height) const {
  return on_main([=](NativeWindow& w) { return w.set_size(width, height); });
}
std::expected<void, std::string> Window::set_position(double x, double y) const {
  return on_main([=](NativeWindow& w) { return w.set_position(x, y); });
}
std::expected<void, std::string> Window::set_visible_region(std::vector<Rect> rects) const {
  return on_main([&rects](NativeWindow& w) { return w.set_visible_region(std::move(rects)); });
}
// The result is discarded, so a handler for a missing window is lost silently.
void Window::on_event(WindowEventHandler handler) const {
  (void)on_main([&handler](NativeWindow& w) -> std::expected<void, std::string> {
    w.on_event(std::move(handler));
    return {};
  });
}

}  // namespace shell
