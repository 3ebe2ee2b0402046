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

std::expected<void, std::string> Window::set_ignore_cursor_events(bool ignore) const {
  if (!backend_) return std::unexpected("the window is gone");
  return backend_->set_ignore_cursor_events(label_, ignore);
}

}  // namespace shell
