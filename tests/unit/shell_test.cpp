// The shell's own commands and their permission check, over the window-free backend.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "shell/acl.hpp"
#include "shell/builtins.hpp"
#include "shell/config.hpp"
#include "support.hpp"

using nlohmann::json;
using testing_support::TestApp;

namespace {
// window.title is granted although the shell has no such command, which lets a test tell "not
// found" from "not allowed". The window "other" that configure() adds is in no grant.
constexpr const char* grants = R"({
  "grants": [{"windows": ["main", "overlay"], "origin": "local",
              "commands": ["event.listen", "event.unlisten", "event.emit", "event.emit_to",
                           "app.version", "opener.open_url", "window.title"]}],
  "opener_scope": [{"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}]
})";

// Replies are compared as JSON text, so an expected message needs the same quotes and escapes.
std::string text(const std::string& s) { return json(s).dump(); }

void configure(TestApp& t) {
  shell::Config c;
  c.permissions = *shell::Permissions::from_json(grants);
  t.app().configure(std::move(c));
  t.backend().add_window("other");
}

// A call as a page of `origin` in window `label` makes it.
testing_support::Reply call_from(TestApp& t, const std::string& command, json args, const std::string& label,
                                 const std::string& origin) {
  // The answer may come from another thread, so it travels through a promise that the callback
  // shares. The promise takes one value, so a call must be answered exactly once.
  auto done = std::make_shared<std::promise<shell::Answer>>();
  auto f = done->get_future();
  shell::Responder r([done](const shell::Answer& a) { done->set_value(a); });
  auto invoke = t.app().make_call(command, std::move(args), label, origin, r);
  // Gives up this function's own responder, so that waiting below doesn't keep it alive.
  r = {};
  // The call is handled on the main thread. The lambda is mutable because it owns the invoke and
  // moves it on to handle().
  t.app().run_on_main([&t, invoke = std::move(invoke)]() mutable { t.app().handle(std::move(invoke)); });
  auto a = f.get();
  t.backend().drain();
  return {a.ok, a.json, 1};
}
}  // namespace

TEST(ShellAcl, GlobPatterns) {
  struct Case {
    const char *pattern, *text;
    bool match;
  };
  const Case cases[] = {
      {"https://*", "https://a.example/x?y", true}, {"https://*", "https://", true},
      {"https://*", "http://a.example", false},     {"https://*", "HTTPS://a.example", false},
      {"mailto:*", "mailto:a@b.example", true},      {"mailto:*", " mailto:a@b", false},
      {"main", "main", true},                        {"main", "main2", false},
      {"a*b*c", "aXXbYYc", true},                    {"a*b*c", "aXXbYY", false},
      {"*", "", true},                               {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(ShellAcl, OriginThenLabelThenGrant) {
  TestApp t;
  configure(t);
  struct Case {
    const char *command, *label, *origin;
    bool allowed;
  };
  const Case cases[] = {
      {"app.version", "main", "app://localhost", true},
      {"app.version", "overlay", "app://localhost", true},
      {"app.version", "other", "app://localhost", false},
      {"app.version", "main", "https://app.localhost", false},
      {"app.version", "main", "http://127.0.0.1:8000", false},
      {"app.version", "main", "null", false},
      {"window.set_title", "main", "app://localhost", false},
      {"global-shortcut.register_all", "main", "app://localhost", false},
      {"opener.open_path", "overlay", "app://localhost", false},
  };
  for (const auto& c : cases) {
    auto r = call_from(t, c.command, json::object(), c.label, c.origin);
    EXPECT_EQ(r.ok, c.allowed) << c.command << " " << c.label << " " << c.origin;
    // A wrong origin, a wrong window and a missing grant all give the same text, so the answer
    // doesn't tell the page which check failed.
    if (!c.allowed) {
      EXPECT_EQ(r.json, text(std::string("Command ") + c.command + " not allowed by ACL"));
    }
  }
  // Granted but not offered by this shell.
  EXPECT_EQ(call_from(t, "window.title", {}, "main", "app://localhost").json, text("Command window.title not found"));
}

TEST(ShellAcl, ProgramCommandsAreOpenToEveryWindowOfTheOrigin) {
  TestApp t;
  configure(t);
  // This command stands in no grant, yet "other" may call it: for the program's own commands the
  // window's label doesn't matter, but the origin still does.
  EXPECT_EQ(call_from(t, "get_start_minimized", {}, "other", "app://localhost").json, "false");
  EXPECT_EQ(call_from(t, "get_start_minimized", {}, "main", "http://127.0.0.1:8000").json,
            text("Command get_start_minimized not allowed by ACL"));
}

TEST(ShellBuiltins, EventsGoToTheirWindows) {
  TestApp t;
  configure(t);
  // The answer is the listener's id as a JSON number, which is why it can be pasted unquoted into
  // the expected event and parsed again for unlisten.
  auto id = call_from(t, "event.listen", {{"event", "ping"}, {"target", {{"kind", "any"}}}, {"handler", 7}}, "main",
                      "app://localhost");
  ASSERT_TRUE(id.ok) << id.json;
  call_from(t, "event.listen", {{"event", "ping"}, {"handler", 9}}, "overlay", "app://localhost");
  EXPECT_EQ(call_from(t, "event.emit_to",
                      {{"target", {{"kind", "window"}, {"label", "main"}}}, {"event", "ping"}, {"payload", {{"n", 1}}}},
                      "overlay", "app://localhost").json, "null");
  t.backend().drain();
  auto d = t.backend().deliveries();
  // The overlay listens to the same event and even sent it, but an event aimed at main reaches
  // only main's callback 7.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].label, "main");
  EXPECT_EQ(d[0].callback_id, 7u);
  EXPECT_EQ(d[0].event_json, R"({"event":"ping","id":)" + id.json + R"(,"payload":{"n":1}})");

  EXPECT_EQ(call_from(t, "event.emit", {{"event", "ping"}}, "main", "app://localhost").json, "null");
  t.backend().drain();
  // deliveries() keeps the earlier entries: 1 from before plus one for each of the two listeners
  // makes 3. After main stops listening, the next event adds only 1, which makes 4.
  EXPECT_EQ(t.backend().deliveries().size(), 3u);

  EXPECT_EQ(call_from(t, "event.unlisten", {{"event", "ping"}, {"eventId", json::parse(id.json)}}, "main",
                      "app://localhost").json, "null");
  call_from(t, "event.emit", {{"event", "ping"}}, "main", "app://localhost");
  t.backend().drain();
  EXPECT_EQ(t.backend().deliveries().size(), 4u) << "only the overlay still listens";

  // In turn: an empty name, a name with a blank, a negative handler, no event name, and a window
  // target without a label.
  for (json bad : {json{{"event", ""}, {"handler", 1}}, json{{"event", "a b"}, {"handler", 1}},
                   json{{"event", "x"}, {"handler", -1}}, json{{"handler", 1}},
                   json{{"event", "x"}, {"handler", 1}, {"target", {{"kind", "window"}}}}})
    EXPECT_FALSE(call_from(t, "event.listen", bad, "main", "app://localhost").ok) << bad.dump();
  EXPECT_FALSE(call_from(t, "event.emit_to", {{"event", "ping"}}, "main", "app://localhost").ok);
}

TEST(ShellBuiltins, VersionAndOpener) {
  TestApp t;
  configure(t);
  EXPECT_EQ(call_from(t, "app.version", {}, "overlay", "app://localhost").json, "\"1.0.0\"");
  for (std::string url : {"https://vorn.example/a", "http://x", "mailto:a@b.example", "tel:+4912345"})
    EXPECT_EQ(call_from(t, "opener.open_url", {{"url", url}}, "main", "app://localhost").json, "null") << url;
  // The scope is matched against the address as written, so capital letters or a leading blank are
  // enough for a refusal, and the text repeats the address unchanged.
  for (std::string url : {"file:///etc/passwd", "ftp://x", "javascript:alert(1)", "HTTP://x", " https://x", ""})
    EXPECT_EQ(call_from(t, "opener.open_url", {{"url", url}}, "main", "app://localhost").json,
              text("Not allowed to open url " + url));
  // Holds the four allowed addresses in call order; a refused one must not reach the backend.
  EXPECT_EQ(t.backend().opened_urls(),
            (std::vector<std::string>{"https://vorn.example/a", "http://x", "mailto:a@b.example", "tel:+4912345"}));
}

TEST(ShellConfig, PagesAndWindows) {
  static const shell::PageAsset files[] = {{"/index.html", "i"}, {"/assets/a-1.js", "a"}};
  shell::AssetTable table(files);
  EXPECT_EQ(table.find("/assets/a-1.js")->path, "/assets/a-1.js");
  // A path that isn't in the table gets the index page instead of nothing, so find() gives a
  // usable entry here too.
  EXPECT_EQ(table.find("/nope")->path, "/index.html");
  EXPECT_EQ(table.find("/ASSETS/a-1.js")->path, "/index.html") << "lookup is by exact path";
  EXPECT_EQ(shell::content_type("/index.html"), "text/html");
  EXPECT_EQ(shell::content_type("/assets/a-1.js"), "text/javascript");
  EXPECT_EQ(shell::content_type("/assets/a-1.css"), "text/css");
  // The type follows from the end of the path; ".css" in the middle doesn't count.
  EXPECT_EQ(shell::content_type("/x.css/y"), "application/octet-stream");

  auto w = shell::parse_windows(R"([{"label":"main","page":"index.html","title":"T","width":420,"height":640,"visible":false}])");
  ASSERT_TRUE(w) << w.error();
  EXPECT_EQ((*w)[0].width, 420);
  EXPECT_FALSE((*w)[0].visible);
  EXPECT_FALSE(shell::parse_windows(R"([{"label":"main","colour":"red"}])"));
  EXPECT_FALSE(shell::Permissions::from_json(R"({"grants":[{"windows":[],"origin":"remote","commands":[]}]})"));
}

// A page reload while events for the old page wait on the main thread: the new page
// numbers its callbacks from 1 again, so only events routed to it may reach it.
TEST(ShellEvents, AReloadDropsTheOldPagesDeliveries) {
  TestApp t;
  auto& app = t.app();
  // The old and the new page both use callback number 1, so only the listener id can show for
  // which page an event was meant.
  const auto old_listener = app.events().listen("main", "ping", 1);
  std::promise<void> routed;
  std::promise<std::uint64_t> reloaded;
  // Shared because the four senders and the test itself all wait for the new id.
  auto reloaded_id = reloaded.get_future().share();
  // The main thread is busy until the old page's burst is routed, then the page reloads.
  app.run_on_main([&, wait = routed.get_future().share()] {
    // Keeps the main thread busy while the first burst is sent. emit_to() must therefore return
    // without waiting for the main thread, or the test would never get on.
    wait.wait();
    // Forgetting the window and listening again happen in one task, ahead of the deliveries
    // already queued, so these meet the new page when their turn comes.
    app.events().forget_window("main");
    reloaded.set_value(app.events().listen("main", "ping", 1));
  });
  constexpr int threads = 4, per_thread = 25;
  std::vector<std::thread> senders;
  std::atomic<int> before{0};
  for (int i = 0; i < threads; ++i) {
    senders.emplace_back([&] {
      for (int n = 0; n < per_thread; ++n) {
        ASSERT_TRUE(app.emit_to("main", "ping", n));
        ++before;
      }
      reloaded_id.wait();  // and a second burst racing nothing: for the new page
      for (int n = 0; n < per_thread; ++n) ASSERT_TRUE(app.emit("ping", n));
    });
  }
  while (before.load() < threads * per_thread) std::this_thread::yield();
  // Opened only after all 100 events of the first burst are routed; opened sooner, some of them
  // could be routed to the new listener and rightly arrive.
  routed.set_value();
  for (auto& s : senders) s.join();
  t.backend().drain();

  const auto new_listener = reloaded_id.get();
  ASSERT_NE(new_listener, old_listener);
  const auto d = t.backend().deliveries();
  // Of 200 events sent, the 4 * 25 = 100 of the first burst are dropped and the 100 of the second
  // arrive.
  EXPECT_EQ(d.size(), static_cast<std::size_t>(threads * per_thread)) << "the new page's events, none of the old";
  for (const auto& e : d) {
    EXPECT_EQ(e.label, "main");
    EXPECT_EQ(e.callback_id, 1u);
    EXPECT_EQ(json::parse(e.event_json)["id"], new_listener) << e.event_json;
  }
}

TEST(ShellPageMessage, ReadingAndNesting) {
  // Builds closed arrays, so the text is valid JSON at any depth: nested(2) is "[[]]".
  auto nested = [](int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); };
  const std::string not_command(shell::not_a_command_text), too_deep(shell::too_deep_text);
  struct Case {
    std::string text;
    std::string command;  // empty: refused with `error`
    std::string args;
    std::string error;
  };
  // Missing arguments become an empty object, arguments of another type are passed on, and extra
  // keys are ignored. 100000 opening brackets without their closing ones count as no command
  // rather than as too deep, because the text isn't JSON at all.
  const Case cases[] = {
      {R"({"cmd":"app.version","args":{"a":[1,2]}})", "app.version", R"({"a":[1,2]})", ""},
      {R"({"cmd":"get_start_minimized"})", "get_start_minimized", "{}", ""},
      {R"({"cmd":"x","args":5,"extra":true})", "x", "5", ""},
      // The message is one level, its arguments another: 62 more fit in the limit of 64.
      {R"({"cmd":"x","args":{"p":)" + nested(62) + "}}", "x", R"({"p":)" + nested(62) + "}", ""},
      {R"({"cmd":"x","args":{"p":)" + nested(63) + "}}", "", "", too_deep},
      {R"({"cmd":"x","args":)" + nested(100000) + "}", "", "", too_deep},
      {nested(100000), "", "", too_deep},
      {std::string(100000, '['), "", "", not_command},
      {R"({"cmd":5})", "", "", not_command},
      {R"({"args":{}})", "", "", not_command},
      {R"(["cmd","x"])", "", "", not_command},
      {R"({"cmd":"x"} trailing)", "", "", not_command},
      {"", "", "", not_command},
      {"\xff", "", "", not_command},
  };
  for (const auto& c : cases) {
    auto m = shell::read_page_message(c.text);
    if (c.command.empty()) {
      // Only the start of the text is printed, as some cases are 200,000 characters long.
      ASSERT_FALSE(m) << c.text.substr(0, 60);
      EXPECT_EQ(m.error(), c.error) << c.text.substr(0, 60);
    } else {
      ASSERT_TRUE(m) << c.text.substr(0, 60) << ": " << m.error();
      EXPECT_EQ(m->command, c.command);
      EXPECT_EQ(m->args.dump(), c.args);
    }
  }
}
