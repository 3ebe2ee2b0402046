#include "shell/headless.hpp"

#include <future>

#include "os/thread_name.hpp"

namespace shell {

HeadlessBackend::HeadlessBackend() : main_([this] { loop(); }) {}

HeadlessBackend::~HeadlessBackend() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  main_.join();
}

void HeadlessBackend::loop() {
  os::set_current_thread_name("main");
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      fn();
    } catch (...) {
    }
  }
}

void HeadlessBackend::run_on_main(std::function<void()> fn) {
  {
    std::scoped_lock lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void HeadlessBackend::drain() {
  std::promise<void> done;
  auto f = done.get_future();
  run_on_main([&] { done.set_value(); });
  f.wait();
}

void HeadlessBackend::deliver_event(std::string_view label, std::uint64_t callback_id,
                                    const std::string& event_json) {
  std::scoped_lock lock(mutex_);
  deliveries_.push_back({std::string(label), callback_id, event_json});
}

std::expected<void, std::string> HeadlessBackend::set_ignore_cursor_events(std::string_view label,
                                                                           bool ignore) {
  std::scoped_lock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(std::string("window not found"));
  it->second = ignore;
  return {};
}

void HeadlessBackend::add_window(std::string label) {
  std::scoped_lock lock(mutex_);
  windows_.emplace(std::move(label), false);
}

void HeadlessBackend::remove_window(std::string_view label) {
  std::scoped_lock lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

std::optional<bool> HeadlessBackend::ignores_cursor_events(std::string_view label) const {
  std::scoped_lock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<Delivery> HeadlessBackend::deliveries() const {
  std::scoped_lock lock(mutex_);
  return deliveries_;
}

}  // namespace shell
