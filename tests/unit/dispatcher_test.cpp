#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "lib/answer.hpp"
#include "lib/args.hpp"
#include "os/thread_name.hpp"
#include "support.hpp"
#include "voice/catalogue.hpp"

using testing_support::TestApp;
using nlohmann::json;

namespace {
std::string error_json(const std::string& text) { return json(text).dump(); }
}  // namespace

TEST(Dispatcher, UnknownNamesAreRefusedWithTheNameAsSent) {
  TestApp t;
  for (std::string name : {"nope", "Get_start_minimized", "GET_START_MINIMIZED", "get_start_minimized ",
                           " get_start_minimized", "", "set_start_minimized\n"}) {
    auto r = t.call(name, {{"value", true}});
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.json, error_json("Command " + name + " not found")) << name;
    EXPECT_EQ(r.count, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(t.app_dir() / "launch.json"));
}

struct ArgCase {
  const char* command;
  json args;
  const char* key;
  bool missing;
};

TEST(Dispatcher, EveryArgumentKindRefusesWhatItMust) {
  const ArgCase cases[] = {
      {"set_start_minimized", json::object(), "value", true},
      {"set_start_minimized", {{"value", "true"}}, "value", false},
      {"set_start_minimized", {{"value", 1}}, "value", false},
      {"set_start_minimized", {{"value", nullptr}}, "value", false},
      {"set_overlay_interactive", json::object(), "interactive", true},
      {"set_overlay_interactive", {{"interactive", json::array({true})}}, "interactive", false},
      {"alert_page_ack", {{"pressId", -1}, {"step", "sent"}}, "pressId", false},
      {"alert_page_ack", {{"pressId", 1.5}, {"step", "sent"}}, "pressId", false},
      {"alert_page_ack", {{"pressId", "3"}, {"step", "sent"}}, "pressId", false},
      {"alert_page_ack", {{"pressId", 1e30}, {"step", "sent"}}, "pressId", false},
      {"alert_page_ack", {{"step", "sent"}}, "pressId", true},
      {"alert_page_ack", {{"pressId", 3}}, "step", true},
      {"alert_page_ack", {{"pressId", 3}, {"step", 7}}, "step", false},
      {"alert_set_session", {{"token", "t"}}, "serverUrl", true},
      {"alert_set_session", {{"serverUrl", "https://a.example"}, {"token", nullptr}}, "token", false},
      {"voice_model_status", {{"model", 5}}, "model", false},
      {"voice_model_status", {{"model", false}}, "model", false},
  };
  TestApp t;
  for (const auto& c : cases) {
    auto r = t.call(c.command, c.args);
    std::string prefix = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    ASSERT_FALSE(r.ok) << c.command << " " << c.args.dump();
    auto text = json::parse(r.json).get<std::string>();
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    if (c.missing)
      EXPECT_EQ(text, prefix + "command " + c.command + " missing required key " + c.key);
    else
      EXPECT_GT(text.size(), prefix.size()) << "a reason follows";
  }
  // The bodies did not run: no settings file, no log line, overlay unchanged.
  EXPECT_FALSE(std::filesystem::exists(t.app_dir()));
}

TEST(Dispatcher, AcceptedArgumentsAndExtraKeys) {
  TestApp t;
  EXPECT_EQ(t.call("set_start_minimized", {{"value", true}, {"foo", "bar"}}).json, "null");
  EXPECT_EQ(t.call("get_start_minimized", {{"ignored", 1}}).json, "true");
  EXPECT_EQ(t.call("alert_page_ack", {{"pressId", 18446744073709551615ull}, {"step", "sent"}}).json, "null");
  EXPECT_EQ(t.call("get_start_minimized", json()).json, "true") << "a null argument object is no object";
}

TEST(Dispatcher, SetOverlayInteractiveActsOnTheOverlayWhicheverPageCalls) {
  TestApp t;
  const std::pair<const char*, bool> calls[] = {{"overlay", true}, {"overlay", false}, {"main", true}, {"main", false}};
  for (auto [caller, interactive] : calls) {
    EXPECT_EQ(t.call("set_overlay_interactive", {{"interactive", interactive}}, caller).json, "null") << caller;
    EXPECT_EQ(t.backend().ignores_cursor_events("overlay"), !interactive) << caller;
    EXPECT_EQ(t.backend().ignores_cursor_events("main"), false) << caller;
  }

  t.backend().remove_window("overlay");
  for (const char* caller : {"overlay", "main"}) {
    auto gone = t.call("set_overlay_interactive", {{"interactive", true}}, caller);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.json, error_json("window not found"));
  }
}

TEST(Dispatcher, SetOverlayInteractiveGivesTheOverlayItsCardsAsVisibleRegion) {
  using shell::Rect;
  struct Case {
    const char* what;
    json cards;  // null: the key is left out
    std::optional<std::vector<Rect>> region;  // none: unchanged from the case before
  };
  const json two = json::array({{{"x", 4}, {"y", 4}, {"width", 372}, {"height", 97}},
                                {{"x", 4}, {"y", 111}, {"width", 372}, {"height", 60}, {"extra", 1}}});
  const Case cases[] = {
      {"two cards", two, std::vector<Rect>{{4, 4, 372, 97}, {4, 111, 372, 60}}},
      {"no cards key", nullptr, std::nullopt},
      {"no card", json::array(), std::vector<Rect>{}},
      {"a card partly above the window", json::array({{{"x", -3}, {"y", -10}, {"width", 5}, {"height", 20}}}),
       std::vector<Rect>{{-3, -10, 5, 20}}},
  };
  TestApp t;
  std::vector<Rect> expected;
  for (const auto& c : cases) {
    json args = {{"interactive", false}};
    if (!c.cards.is_null()) args["cards"] = c.cards;
    EXPECT_EQ(t.call("set_overlay_interactive", args, "overlay").json, "null") << c.what;
    if (c.region) expected = *c.region;
    EXPECT_EQ(t.backend().window_record("overlay")->visible_region, expected) << c.what;
    EXPECT_TRUE(t.backend().window_record("main")->visible_region.empty()) << c.what;
  }
}

TEST(Dispatcher, SetOverlayInteractiveRefusesCardsItCannotUse) {
  json many = json::array();
  for (std::size_t i = 0; i <= zelk::max_rects; ++i) many.push_back({{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  const json refused[] = {
      "cards",
      json::object(),
      json::array({1}),
      json::array({{{"x", 0}, {"y", 0}, {"width", 10}}}),
      json::array({{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 1.5}}}),
      json::array({{{"x", 0}, {"y", 0}, {"width", -1}, {"height", 10}}}),
      json::array({{{"x", "0"}, {"y", 0}, {"width", 1}, {"height", 10}}}),
      json::array({{{"x", 0}, {"y", 1e12}, {"width", 1}, {"height", 10}}}),
      json::array({{{"x", 0}, {"y", 0}, {"width", 4294967296LL}, {"height", 10}}}),
      many,
  };
  TestApp t;
  ASSERT_EQ(t.call("set_overlay_interactive", {{"interactive", false}}, "overlay").json, "null");
  for (const auto& cards : refused) {
    auto r = t.call("set_overlay_interactive", {{"interactive", true}, {"cards", cards}}, "overlay");
    ASSERT_FALSE(r.ok) << cards.dump();
    EXPECT_TRUE(json::parse(r.json).get<std::string>().starts_with(
        "invalid args `cards` for command `set_overlay_interactive`: expected an array of at most 64 rectangles"))
        << r.json;
    // The body did not run: the overlay keeps ignoring the mouse.
    EXPECT_EQ(t.backend().ignores_cursor_events("overlay"), true) << cards.dump();
  }
}

TEST(Dispatcher, ABodyThatThrowsIsAnsweredOnceAndTheProcessLives) {
  TestApp t;
  zelk::CommandTable table;
  table.add_main("boom", [](shell::Invoke&) -> shell::Answer { throw std::runtime_error("kaput"); });
  table.add_main("int_throw", [](shell::Invoke&) -> shell::Answer { throw 42; });
  table.add_task("task_boom", [](shell::Invoke) -> asio::awaitable<shell::Answer> {
    throw std::runtime_error("task kaput");
    co_return shell::Answer::null();
  });
  table.add_main("answers_itself", [](shell::Invoke& c) {
    c.responder.respond(shell::Answer::value(1));
    return shell::Answer::value(2);  // a second answer is dropped
  });
  table.add_task("forgets", [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    c.responder = {};
    co_return shell::Answer::value(3);
  });
  t.use_commands(std::move(table));

  auto r = t.call("boom");
  EXPECT_EQ(r.json, error_json("kaput"));
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(t.call("int_throw").json, error_json("unknown error"));
  r = t.call("task_boom");
  EXPECT_EQ(r.json, error_json("task kaput"));
  EXPECT_EQ(r.count, 1);
  r = t.call("answers_itself");
  EXPECT_EQ(r.json, "1");
  EXPECT_EQ(r.count, 1);
  r = t.call("forgets");
  EXPECT_EQ(r.count, 1);
}

TEST(Dispatcher, ACallDroppedUnansweredIsAnsweredWithAnError) {
  int count = 0;
  std::string text;
  {
    shell::Responder r([&](const shell::Answer& a) {
      ++count;
      text = a.json;
    });
    auto copy = r;
  }
  EXPECT_EQ(count, 1);
  EXPECT_EQ(text, error_json(std::string(shell::dropped_answer_text)));
}

TEST(Dispatcher, TasksRunOnWorkersAndDoNotHoldTheMainThread) {
  TestApp t;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> waiting;
  auto waiting_f = waiting.get_future();
  struct Seen {
    std::string task_thread, job_thread, main_thread;
  };
  auto seen = std::make_shared<Seen>();

  zelk::CommandTable table;
  table.add_main("ping", [seen](shell::Invoke&) {
    seen->main_thread = os::current_thread_name();
    return shell::Answer::value("pong");
  });
  table.add_task("slow", [&, seen](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    seen->task_thread = os::current_thread_name();
    auto job = [&, seen] {
      seen->job_thread = os::current_thread_name();
      waiting.set_value();
      released.wait();
      return 7;
    };
    auto r = co_await c.app->runtime().run_blocking(job);
    co_return zelk::to_answer(r);
  });
  table.add_task("failing_job", [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    auto job = []() -> int { throw std::runtime_error("disk gone"); };
    auto r = co_await c.app->runtime().run_blocking(job);
    co_return zelk::to_answer(r);
  });
  t.use_commands(std::move(table));

  auto slow = std::async(std::launch::async, [&] { return t.call("slow"); });
  waiting_f.wait();
  // The task waits on the blocking pool; the main thread still answers at once.
  auto ping = t.call("ping");
  EXPECT_EQ(ping.json, "\"pong\"");
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  auto r = slow.get();
  EXPECT_EQ(r.json, "7");
  EXPECT_EQ(seen->main_thread, "main");
  EXPECT_TRUE(seen->task_thread.starts_with("rt-worker")) << seen->task_thread;
  EXPECT_TRUE(seen->job_thread.starts_with("rt-blocking")) << seen->job_thread;

  EXPECT_EQ(t.call("failing_job").json, error_json("task failed: disk gone"));
}

// What a blocking job and a task's call capture is released exactly once.
TEST(Dispatcher, BlockingJobCapturesAreReleasedOnce) {
  auto owned = std::make_shared<int>(7);
  {
    TestApp t;
    zelk::CommandTable table;
    table.add_task("job", [owned](shell::Invoke c) -> asio::awaitable<shell::Answer> {
      auto job = [owned, text = std::string(64, 'x')] { return *owned + static_cast<int>(text.size()); };
      auto r = co_await c.app->runtime().run_blocking(job);
      const auto second = [owned] { return *owned; };
      auto s = co_await c.app->runtime().run_blocking(second);
      co_return zelk::to_answer(std::expected<int, std::string>(*r + *s));
    });
    t.use_commands(std::move(table));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.call("job").json, "78");
  }  // the runtime's threads have ended: every copy is gone
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(Dispatcher, ResultRecordsAreCompactInDeclarationOrder) {
  zelk::VoiceModelStatus s{"small", true, "C:\\x \"y\"", 487601967, false};
  auto a = zelk::to_answer(s);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json,
            R"({"model":"small","downloaded":true,"path":"C:\\x \"y\"","size_bytes":487601967,"downloading":false})");
  EXPECT_EQ(zelk::to_answer(std::expected<void, std::string>()).json, "null");
  EXPECT_EQ(zelk::to_answer(std::expected<void, std::string>(std::unexpected("bad \"x\""))).json,
            R"("bad \"x\"")");
  // A record that cannot be written is answered with the writer's text, not a crash.
  zelk::VoiceModelStatus broken{"\xff", false, "", 0, false};
  auto b = zelk::to_answer(broken);
  EXPECT_FALSE(b.ok);
}
