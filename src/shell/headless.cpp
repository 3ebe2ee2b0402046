/*
 * Keeps windows as records in a map and runs queued tasks one at a time on a thread that stands
 * for the main thread. Window operations arrive through a Handle, which finds its record by label,
 * logs the operation and changes the fields. On systems with poll, watched descriptors have
 * threads that pass their turns through the same queue. The backend's mutex_ guards the queue, the
 * records and the exit code, and callbacks such as tasks and window event handlers run with it
 * released, so they can call back into the backend.
 */
#include "shell/headless.hpp"

#include <cerrno>
#include <cstdio>
#include <future>

#ifndef _WIN32
#include <poll.h>
#endif

#include "os/thread_name.hpp"
#ifndef _WIN32
#include "os/waker.hpp"
#endif

namespace shell {

namespace {
std::string not_found() { return "window not found"; }
}  // namespace

#ifndef _WIN32
struct HeadlessBackend::Watch {
  int fd;
  os::Waker wake;
  std::function<void()> on_readable;
  std::mutex mutex;
  std::condition_variable turn_done;
  bool busy = false, stopped = false;
  std::thread thread;

  // Runs on the watch's own thread, polling the descriptor together with the waker so that stop()
  // can interrupt an endless wait. The self pointer goes into each queued turn and keeps the Watch
  // alive until that turn has run or been dropped.
  void follow(HeadlessBackend& main, const std::shared_ptr<Watch>& self) {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake.fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // Held from the stop check until the wait below releases it, so the queued turn cannot
      // finish and notify before this thread is waiting.
      std::unique_lock lock(mutex);
      if (stopped || (fds[0].revents & POLLNVAL)) return;  // a closed descriptor has nothing more to say
      // Hang-up and error also count as a turn, so the callback gets to see the end of the stream.
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      busy = true;
      main.run_on_main([self] {
        {
          // A stop can come between queueing and running. The lock is released again before the
          // callback, which may therefore stop its own watch.
          std::scoped_lock l(self->mutex);
          if (self->stopped) return;
        }
        try {
          self->on_readable();
        } catch (...) {
        }
        std::scoped_lock l(self->mutex);
        self->busy = false;
        self->turn_done.notify_all();
      });
      // Polling again before the callback has read its data would report the same bytes again and
      // pile up turns. Waiting also for stopped lets stop() be called on the main thread, where
      // the pending turn cannot run meanwhile.
      turn_done.wait(lock, [&] { return !busy || stopped; });
    }
  }
  // Sets the flag first, then wakes both places where the thread can be waiting: turn_done and
  // poll. A second call after the join finds the thread no longer joinable and does nothing more.
  void stop() {
    {
      std::scoped_lock lock(mutex);
      stopped = true;
    }
    turn_done.notify_all();
    wake.wake();
    if (thread.joinable()) thread.join();
  }
};

std::function<void()> HeadlessBackend::watch_readable(int fd, std::function<void()> on_readable) {
  auto w = std::make_shared<Watch>();
  w->fd = fd;
  w->on_readable = std::move(on_readable);
  w->thread = std::thread([this, w] { w->follow(*this, w); });
  {
    std::scoped_lock lock(mutex_);
    watches_.push_back(w);
  }
  // The returned function uses the backend, so it must be called while the backend still exists.
  // It releases mutex_ before stopping, since the watch thread may need that mutex to queue a turn
  // before it can end.
  return [this, w] {
    {
      std::scoped_lock lock(mutex_);
      std::erase(watches_, w);
    }
    w->stop();
  };
}
#else
// Gives the destructor a type to call stop() on; watches_ stays empty here.
struct HeadlessBackend::Watch {
  void stop() {}
};

std::function<void()> HeadlessBackend::watch_readable(int, std::function<void()>) {
  return [] {};
}
#endif

// The thread starts using the queue at once, which works because main_ is declared last and the
// other members are already constructed.
HeadlessBackend::HeadlessBackend() : main_([this] { loop(); }) {}

HeadlessBackend::~HeadlessBackend() {
  std::vector<std::shared_ptr<Watch>> watches;
  {
    std::scoped_lock lock(mutex_);
    watches.swap(watches_);
  }
  // Watches end while the main loop still runs and without mutex_ held, because their threads may
  // be inside run_on_main. Only then is the loop told to stop.
  for (auto& w : watches) w->stop();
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
      // Stopping alone does not end the loop: tasks still queued run first, and the destructor's
      // join waits for them.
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

// Must be called from a thread other than the main one, which has to be free to run the startup
// task. That task borrows locals by reference, which holds because f.get() waits for its result.
// The first window that cannot be made, or a failed setup, makes the result 101 without waiting
// for exit().
int HeadlessBackend::run(App& app) {
  std::promise<std::optional<int>> started;
  auto f = started.get_future();
  run_on_main([&] {
    for (const auto& w : app.config().windows) {
      if (auto made = create_window(w); !made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        started.set_value(101);
        return;
      }
    }
    auto setup = app.run_setup();
    if (!setup) std::fprintf(stderr, "%s\n", setup.error().c_str());
    started.set_value(setup ? std::nullopt : std::optional<int>(101));
  });
  if (auto failed = f.get()) return *failed;
  std::unique_lock lock(mutex_);
  exited_.wait(lock, [&] { return exit_code_.has_value(); });
  return *exit_code_;
}

void HeadlessBackend::exit(int code) {
  {
    std::scoped_lock lock(mutex_);
    // The first code wins: exit(0) followed by exit(3) leaves 0. A code set before run() starts
    // waiting is kept, so run() returns it at once.
    if (!exit_code_) exit_code_ = code;
  }
  exited_.notify_all();
}

std::optional<int> HeadlessBackend::exit_code() const {
  std::scoped_lock lock(mutex_);
  return exit_code_;
}

// Queues a marker behind the present tasks and waits for it. On the main thread this would wait
// for itself forever.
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

std::expected<void, std::string> HeadlessBackend::create_window(const WindowSettings& settings) {
  std::scoped_lock lock(mutex_);
  if (windows_.contains(settings.label))
    return std::unexpected("a window labelled " + settings.label + " exists already");
  WindowRecord r;
  r.settings = settings;
  r.visible = settings.visible;
  windows_.emplace(settings.label, std::move(r));
  handles_.insert_or_assign(settings.label, std::make_shared<Handle>(*this, settings.label));
  return {};
}

// The change runs under mutex_, which is not recursive, so it must not call backend methods that
// lock it. For an unknown label nothing is logged or changed.
std::expected<void, std::string> HeadlessBackend::record(
    std::string_view label, std::string op, const std::function<void(WindowRecord&)>& change) {
  std::scoped_lock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(not_found());
  it->second.operations.push_back(std::move(op));
  change(it->second);
  return {};
}

// A window is its record; operations on a removed window fail as on a closed one.
class HeadlessBackend::Handle : public NativeWindow {
 public:
  Handle(HeadlessBackend& owner, std::string label) : owner_(owner), label_(std::move(label)) {}
  std::expected<void, std::string> set_ignore_cursor_events(bool ignore) override {
    return change(ignore ? "ignore_cursor_events" : "take_cursor_events",
                  [&](WindowRecord& w) { w.ignores_cursor_events = ignore; });
  }
  std::expected<void, std::string> show() override {
    return change("show", [](WindowRecord& w) { w.visible = true; });
  }
  std::expected<void, std::string> hide() override {
    return change("hide", [](WindowRecord& w) {
      w.visible = false;
      w.focused = false;
    });
  }
  std::expected<void, std::string> unminimize() override {
    return change("unminimize", [](WindowRecord& w) { w.minimized = false; });
  }
  std::expected<void, std::string> set_focus() override {
    return change("focus", [](WindowRecord& w) { w.focused = true; });
  }
  std::expected<void, std::string> set_size(double width, double height) override {
    return change("size", [&](WindowRecord& w) {
      w.settings.width = width;
      w.settings.height = height;
    });
  }
  std::expected<void, std::string> set_position(double x, double y) override {
    return change("position", [&](WindowRecord& w) {
      w.settings.x = x;
      w.settings.y = y;
    });
  }
  std::expected<void, std::string> set_visible_region(std::vector<Rect> rects) override {
    return change("visible_region", [&](WindowRecord& w) { w.visible_region = std::move(rects); });
  }
  // Leaves no entry in operations, and on a removed window the handler is dropped without an
  // error.
  void on_event(WindowEventHandler handler) override {
    std::scoped_lock lock(owner_.mutex_);
    if (auto it = owner_.windows_.find(label_); it != owner_.windows_.end()) it->second.handler = std::move(handler);
  }

 private:
  std::expected<void, std::string> change(std::string op, const std::function<void(WindowRecord&)>& fn) {
    return owner_.record(label_, std::move(op), fn);
  }
  HeadlessBackend& owner_;
  std::string label_;
};

std::shared_ptr<NativeWindow> HeadlessBackend::find_window(std::string_view label) const {
  std::scoped_lock lock(mutex_);
  // Removing a window leaves its entry in handles_, so the record decides whether the window
  // exists.
  if (!windows_.contains(label)) return nullptr;
  auto it = handles_.find(label);
  return it == handles_.end() ? nullptr : it->second;
}

bool HeadlessBackend::raise_window_event(std::string_view label, WindowEvent event) {
  WindowEventHandler handler;
  {
    std::scoped_lock lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    // Copied so that it can be called without the lock; a handler that hides its window would
    // otherwise deadlock in record().
    handler = it->second.handler;
  }
  bool stopped = handler && handler(event);
  // Without a handler, or with one answering false, a close request removes the window and the
  // result is false. An answer of true keeps it.
  if (!stopped && event == WindowEvent::close_requested) remove_window(label);
  return stopped;
}

std::optional<MonitorInfo> HeadlessBackend::primary_monitor() const {
  std::scoped_lock lock(mutex_);
  return monitor_;
}

void HeadlessBackend::set_primary_monitor(std::optional<MonitorInfo> monitor) {
  std::scoped_lock lock(mutex_);
  monitor_ = monitor;
}

std::expected<void, std::string> HeadlessBackend::create_tray(TraySettings settings) {
  if (!settings.icon || settings.icon->rgba.empty()) return std::unexpected(std::string("the tray needs an icon"));
  // Only the icon pointer is stored, so the Icon must live as long as the tray settings are read.
  tray_ = std::move(settings);
  return {};
}

std::expected<void, std::string> HeadlessBackend::open_url(std::string_view url) {
  std::scoped_lock lock(mutex_);
  opened_.emplace_back(url);
  return {};
}

std::vector<std::string> HeadlessBackend::opened_urls() const {
  std::scoped_lock lock(mutex_);
  return opened_;
}

// A label already in use keeps its existing record, as the error is discarded.
void HeadlessBackend::add_window(std::string label) {
  WindowSettings s;
  s.label = std::move(label);
  s.visible = false;
  (void)create_window(s);
}

void HeadlessBackend::remove_window(std::string_view label) {
  std::scoped_lock lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

std::optional<bool> HeadlessBackend::ignores_cursor_events(std::string_view label) const {
  std::scoped_lock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.ignores_cursor_events;
}

std::optional<HeadlessBackend::WindowRecord> HeadlessBackend::window_record(std::string_view label) const {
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
