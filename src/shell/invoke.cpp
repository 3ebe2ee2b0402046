#include "shell/invoke.hpp"

#include <atomic>

#include "shell/app.hpp"

namespace shell {

struct Responder::Shared {
  explicit Shared(Sink s) : sink(std::move(s)) {}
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
  if (!shared_ || shared_->done.exchange(true)) return false;
  shared_->sink(answer);
  return true;
}

bool Responder::answered() const { return !shared_ || shared_->done.load(); }

namespace {
constexpr std::string_view gone_text = "the window is gone";
}

std::expected<void, std::string> Window::set_ignore_cursor_events(bool ignore) const {
  if (!backend_) return std::unexpected(std::string(gone_text));
  return backend_->set_ignore_cursor_events(label_, ignore);
}

#define SHELL_WINDOW_OP(name, call)                                    \
  std::expected<void, std::string> Window::name const {                \
    if (!backend_) return std::unexpected(std::string(gone_text));     \
    return backend_->call;                                             \
  }
SHELL_WINDOW_OP(show(), show_window(label_))
SHELL_WINDOW_OP(hide(), hide_window(label_))
SHELL_WINDOW_OP(unminimize(), unminimize_window(label_))
SHELL_WINDOW_OP(set_focus(), focus_window(label_))
SHELL_WINDOW_OP(set_size(double width, double height), set_window_size(label_, width, height))
SHELL_WINDOW_OP(set_position(double x, double y), set_window_position(label_, x, y))
#undef SHELL_WINDOW_OP

void Window::on_event(std::function<bool(WindowEvent)> handler) const {
  if (backend_) backend_->on_window_event(label_, std::move(handler));
}

}  // namespace shell
