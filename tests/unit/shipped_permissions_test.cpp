// The permission table the program ships: config/permissions.json exactly as the build
// embeds it, read by the program's own configuration code, checked through the shell.
#include <gtest/gtest.h>

#include <set>

#include "lib/app_config.hpp"
#include "shell/acl.hpp"
#include "support.hpp"

using nlohmann::json;
using testing_support::TestApp;

namespace {

constexpr const char* local = "app://localhost";

// Swaps the test application's configuration for the embedded one, so that each call is judged by
// the grants under test. The window "other" is added beside "main" and "overlay", which TestApp
// makes, to have a caller that no grant names.
struct Shipped {
  TestApp t;
  Shipped() {
    t.app().configure(zelk::build_config(zelk::embedded_data()));
    t.backend().add_window("other");
  }

  // Does what TestApp::call does, but lets the caller choose the origin. The wait has no time
  // limit, and the count in the reply is the constant 1, not a measurement, so tests must not draw
  // conclusions from it.
  testing_support::Reply call(const std::string& command, json args, const std::string& label,
                              const std::string& origin = local) {
    auto done = std::make_shared<std::promise<shell::Answer>>();
    auto f = done->get_future();
    shell::Responder r([done](const shell::Answer& a) { done->set_value(a); });
    auto invoke = t.app().make_call(command, std::move(args), label, origin, r);
    // Drops this function's own handle before the wait, so that it is not what keeps the responder
    // and its promise alive.
    r = {};
    t.app().run_on_main([this, invoke = std::move(invoke)]() mutable { t.app().handle(std::move(invoke)); });
    auto a = f.get();
    t.backend().drain();
    return {a.ok, a.json, 1};
  }
};

// Answers are compared as JSON text, so the refusal is dumped as a JSON string, with its quotes
// and escapes.
std::string refused(const std::string& command) { return json(shell::acl_refusal_text(command)).dump(); }

}  // namespace

TEST(ShippedPermissions, EveryGrantIsForBothWindowsOfTheLocalOriginOnly) {
  auto config = zelk::build_config(zelk::embedded_data());
  const auto& grants = config.permissions.grants();
  std::set<std::string> commands;
  for (const auto& g : grants) {
    EXPECT_TRUE(g.local_only) << g.command;
    // Vectors compare in order, so a grant that lists "overlay" before "main" fails here too.
    EXPECT_EQ(g.windows, (std::vector<std::string>{"main", "overlay"})) << g.command;
    EXPECT_TRUE(commands.insert(g.command).second) << "granted twice: " << g.command;
  }
  // The set holds distinct commands. Adding or removing a grant in the configuration means
  // changing this number as well.
  EXPECT_EQ(commands.size(), 101u);
}

TEST(ShippedPermissions, OpenerKeepsToItsScope) {
  Shipped s;
  struct Case {
    const char* url;
    bool opened;
  };
  // Four schemes open: https, http, mailto and tel. The match is exact: "HTTPS:" in capitals and a
  // leading space are both refused, as are a bare path and an empty text, which have no scheme.
  const Case cases[] = {
      {"https://zelk.example/help", true},
      {"http://zelk.example", true},
      {"mailto:help@zelk.example", true},
      {"tel:+441234", true},
      {"file:///etc/passwd", false},
      {"file://localhost/home", false},
      {"ftp://files.example/x", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"app://localhost/index.html", false},
      {"ms-settings:privacy", false},
      {"smb://host/share", false},
      {"HTTPS://zelk.example", false},
      {" https://zelk.example", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    for (const char* label : {"main", "overlay"}) {
      // The backend's list grows over the whole test, so each case compares against its length
      // just before the call: one more for an opened address, unchanged for a refused one.
      auto before = s.t.backend().opened_urls().size();
      auto r = s.call("opener.open_url", {{"url", c.url}}, label);
      EXPECT_EQ(r.ok, c.opened) << label << " " << c.url << " " << r.json;
      EXPECT_EQ(s.t.backend().opened_urls().size(), before + (c.opened ? 1 : 0)) << c.url;
      if (!c.opened) {
        EXPECT_EQ(r.json, json(shell::url_refusal_text(c.url)).dump());
      }
    }
  }
}

TEST(ShippedPermissions, UngrantedShellCommandsAreRefusedInBothWindows) {
  Shipped s;
  const char* ungranted[] = {
      "global-shortcut.register_all", "opener.open_path", "window.set_title", "window.set_size",
      "window.set_position", "window.hide", "window.show", "window.close", "window.destroy",
      "window.set_always_on_top", "window.set_ignore_cursor_events", "window.set_decorations",
      "window.set_fullscreen", "window.minimize", "window.set_focus", "webview.set_webview_size",
      "webview.create_webview_window", "app.app_hide", "event.nothing", "shell.execute", "fs.read_file",
  };
  for (const char* label : {"main", "overlay"}) {
    for (const char* command : ungranted) {
      auto r = s.call(command, json::object(), label);
      EXPECT_FALSE(r.ok) << label << " " << command;
      // A failed call alone would prove little, since a command run with these empty arguments
      // could fail for its own reasons. The text must be the access refusal for this very command.
      EXPECT_EQ(r.json, refused(command)) << label << " " << command;
    }
    // Queries of the same facility are granted (this shell does not offer every one).
    auto title = s.call("window.title", json::object(), label);
    // Only the refusal is ruled out here; any other answer passes, an error included.
    EXPECT_NE(title.json, refused("window.title")) << label;
    EXPECT_EQ(s.call("app.version", json::object(), label).json, "\"1.0.0\"") << label;
  }
}

TEST(ShippedPermissions, RemotePagesAndOtherWindowsGetNothing) {
  Shipped s;
  auto config = zelk::build_config(zelk::embedded_data());
  const std::pair<std::string, std::string> callers[] = {
      {"main", "https://zelk.example"}, {"overlay", "https://zelk.example"}, {"main", "http://localhost"},
      {"main", "app://localhost.evil"},  {"main", "null"},                    {"main", ""},
      {"other", local},
  };
  for (const auto& [label, origin] : callers) {
    for (const auto& g : config.permissions.grants()) {
      // One set of arguments serves every command, and the refusal must come whatever they are.
      // Seven callers times 101 grants make 707 calls.
      auto r = s.call(g.command, {{"event", "x"}, {"handler", 1}, {"url", "https://a.example"}}, label, origin);
      EXPECT_EQ(r.json, refused(g.command)) << label << " " << origin << " " << g.command;
    }
  }
  // The program's own commands: every window of the application, but no remote page.
  for (const auto& origin : {std::string("https://zelk.example"), std::string("null")}) {
    auto r = s.call("alert_set_session", {{"serverUrl", "https://evil.example"}, {"token", "t"}}, "main", origin);
    EXPECT_EQ(r.json, refused("alert_set_session")) << origin;
  }
  // The counterpart to the loop above: from the local origin even "other", which has no grants,
  // gets a real answer.
  EXPECT_EQ(s.call("get_start_minimized", json::object(), "other").json, "false");
}
