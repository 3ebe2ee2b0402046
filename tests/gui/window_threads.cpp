// A task command moves a window from a runtime worker under the real GTK backend.
// Run with G_DEBUG=fatal-criticals: a GTK call off the main thread aborts the process.
// Exit code 0 when every step ran on the main thread with the expected effect.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "lib/dispatcher.hpp"
#include "shell/backend_factory.hpp"
#include "shell/gtk/impl.hpp"

namespace {

std::vector<std::string> failures;
const std::thread::id main_thread = std::this_thread::get_id();

void expect(bool ok, std::string what) {
  if (!ok) failures.push_back(std::move(what));
}

// What GTK says of the window, read on the main thread.
struct Seen {
  bool visible;
  int width, height;
};

Seen seen(shell::App& app) {
  std::promise<Seen> out;
  auto f = out.get_future();
  app.run_on_main([&] {
    GtkWindow* w = nullptr;
    for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
      if (std::string_view(gtk_window_get_title(GTK_WINDOW(l->data)) ? gtk_window_get_title(GTK_WINDOW(l->data)) : "") == "threads")
        w = GTK_WINDOW(l->data);
    int width = 0, height = 0;
    if (w) gtk_window_get_size(w, &width, &height);
    out.set_value({w && gtk_widget_get_visible(GTK_WIDGET(w)), width, height});
  });
  return f.get();
}

asio::awaitable<shell::Answer> move_window(shell::Invoke c) {
  shell::App& app = *c.app;
  expect(std::this_thread::get_id() != main_thread, "the task runs on a worker");
  struct Step {
    const char* name;
    std::function<std::expected<void, std::string>()> op;
    bool visible;
  };
  // Resized while hidden: GTK then answers the size it asks for at once (a shown
  // window's size waits for the window manager).
  const Step steps[] = {
      {"show", [&] { return c.window.show(); }, true},
      {"hide", [&] { return c.window.hide(); }, false},
      {"resize", [&] { return c.window.set_size(320, 240); }, false},
      {"show again", [&] { return c.window.show(); }, true},
      {"hide again", [&] { return c.window.hide(); }, false},
  };
  for (const auto& s : steps) {
    auto r = s.op();
    expect(r.has_value(), fmt::format("{} answers success ({})", s.name, r ? "" : r.error()));
    auto now = seen(app);
    expect(now.visible == s.visible, fmt::format("after {} the window is {}", s.name, s.visible ? "shown" : "hidden"));
    if (std::string_view(s.name) == "resize")
      expect(now.width == 320 && now.height == 240, fmt::format("the window is 320x240 ({}x{})", now.width, now.height));
  }
  auto gone = app.window("none");
  expect(!gone, "a window that does not exist is none");
  shell::Window missing("none", nullptr);
  expect(!missing.show(), "a window without a backend answers an error");
  co_return shell::Answer::null();
}

}  // namespace

int main() {
  auto backend = shell::create_backend({});
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().c_str());
    return 77;
  }
  shell::App app({"threads", "1.0.0", "test.threads"}, std::move(*backend));
  shell::Config config;
  shell::WindowSettings w;
  w.label = "main";
  w.title = "threads";
  w.page = "index.html";
  w.visible = false;
  config.windows = {w};
  app.configure(std::move(config));

  auto table = std::make_shared<zelk::CommandTable>();
  table->add_task("move_window", move_window);
  app.set_command_handler([table](shell::Invoke& c) { return table->dispatch(c); });
  app.set_setup_hook([](shell::App& a) -> std::expected<void, std::string> {
    shell::Responder done([&a](const shell::Answer& answer) {
      expect(answer.ok, "the task command answers success: " + answer.json);
      a.exit(failures.empty() ? 0 : 1);  // from the worker that answered
    });
    a.handle(a.make_call("move_window", nlohmann::json::object(), "main", a.config().origin, done));
    return {};
  });
  const int code = app.run();
  for (const auto& f : failures) std::fprintf(stderr, "FAILED: %s\n", f.c_str());
  return code;
}
