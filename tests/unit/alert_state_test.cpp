#include <gtest/gtest.h>

#include "alert_key/state.hpp"
#include "support.hpp"

using namespace testing_support;
using nlohmann::json;

namespace {
zelk::AlertKeyState& state(TestApp& t) { return *t.app().state<zelk::AlertKeyState>(); }
}  // namespace

TEST(AlertSession, CleaningAndValidation) {
  struct Case {
    std::string url;
    std::optional<std::string> stored;  // nothing: refused
  };
  const Case cases[] = {
      {"  https://zelk.example/ ", "https://zelk.example"},
      {"https://zelk.example///", "https://zelk.example"},
      {"https://zelk.example/api/v1/", "https://zelk.example/api/v1"},
      {"\xE2\x80\x83\thttp://10.0.0.5:8080\xC2\xA0", "http://10.0.0.5:8080"},
      {"http://a", "http://a"},
      {"https://", std::nullopt},
      {"http://", std::nullopt},
      {"https:///", std::nullopt},
      {"HTTPS://zelk.example", std::nullopt},
      {"Http://zelk.example", std::nullopt},
      {"ftp://zelk.example", std::nullopt},
      {"zelk.example", std::nullopt},
      {"", std::nullopt},
      {" / ", std::nullopt},
      // User information, control characters, a query or a fragment.
      {"http://user:secret@zelk.example", std::nullopt},
      {"https://user@zelk.example/api", std::nullopt},
      {"https://zelk.example@evil.example", std::nullopt},
      {"https://zelk.example/api/@team", "https://zelk.example/api/@team"},
      {"https://zelk.example\r\n2026-01-01T00:00:00.000Z #1 response 201 (alert sent)", std::nullopt},
      {"https://zelk.example\nx", std::nullopt},
      {std::string("https://zelk.example\0/other", 27), std::nullopt},
      {"https://zelk.example/a\tb", std::nullopt},
      {"https://zelk.example/\x7f", std::nullopt},
      {"https://zelk.example\x1b[2J", std::nullopt},
      {"https://zelk.example/?x=1", std::nullopt},
      {"https://zelk.example?x=1", std::nullopt},
      {"https://zelk.example/#frag", std::nullopt},
      {"https://zelk.example#", std::nullopt},
  };
  for (const auto& c : cases) {
    TestApp t;
    auto r = t.call("alert_set_session", {{"serverUrl", c.url}, {"token", " tok-1 "}});
    auto session = zelk::current_session(state(t));
    if (c.stored) {
      EXPECT_EQ(r.json, "null") << c.url;
      ASSERT_TRUE(session) << c.url;
      EXPECT_EQ(session->server_url, *c.stored);
      EXPECT_EQ(session->token, "tok-1");
      EXPECT_EQ(t.log_texts(), std::vector<std::string>{"- session set (server " + *c.stored + ")"});
    } else {
      EXPECT_EQ(r.json, json("invalid server address").dump()) << c.url;
      EXPECT_FALSE(session);
      EXPECT_EQ(t.read_log(), "") << "nothing logged";
    }
  }
}

TEST(AlertSession, TokensSetReplaceAndClear) {
  TestApp t;
  const json good = {{"serverUrl", "https://zelk.example"}, {"token", "secret-token-123"}};
  EXPECT_EQ(t.call("alert_set_session", good).json, "null");
  EXPECT_EQ(t.call("alert_set_session", good).json, "null");
  // An invalid address with an empty token is refused and keeps the session.
  EXPECT_EQ(t.call("alert_set_session", {{"serverUrl", "nope"}, {"token", ""}}).json,
            json("invalid server address").dump());
  ASSERT_TRUE(zelk::current_session(state(t)));
  // Blanks only: the session is emptied.
  EXPECT_EQ(t.call("alert_set_session", {{"serverUrl", "https://zelk.example"}, {"token", " \t\xE3\x80\x80"}}).json,
            "null");
  EXPECT_FALSE(zelk::current_session(state(t)));
  EXPECT_EQ(t.call("alert_set_session", good).json, "null");
  EXPECT_EQ(t.call("alert_clear_session").json, "null");
  EXPECT_FALSE(zelk::current_session(state(t)));
  EXPECT_EQ(t.log_texts(), (std::vector<std::string>{
                             "- session set (server https://zelk.example)",
                             "- session set (server https://zelk.example)",
                             "- session cleared (empty token)",
                             "- session set (server https://zelk.example)",
                             "- session cleared",
                         }));
  EXPECT_EQ(t.read_log().find("secret-token-123"), std::string::npos);
}

TEST(AlertSession, BrokenLockAnswersLock) {
  TestApp t;
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", "https://zelk.example"}, {"token", "a"}}).json, "null");
  try {
    auto held = state(t).session.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(state(t).session.broken());
  const auto lock_error = json("lock").dump();
  EXPECT_EQ(t.call("alert_set_session", {{"serverUrl", "https://other.example"}, {"token", "b"}}).json, lock_error);
  EXPECT_EQ(t.call("alert_set_session", {{"serverUrl", "https://other.example"}, {"token", ""}}).json, lock_error);
  EXPECT_EQ(t.call("alert_clear_session").json, lock_error);
  // Broken reads as no one signed in; the mark stays.
  EXPECT_FALSE(zelk::current_session(state(t)));
  EXPECT_TRUE(state(t).session.broken());
  EXPECT_EQ(t.log_texts().size(), 1u);
}

TEST(AlertSession, PageAckSteps) {
  TestApp t;
  const std::pair<std::uint64_t, std::string> acks[] = {
      {3, "pressed"}, {3, "released"}, {4, "sent"}, {0, "sent"},
      {5, "Pressed"}, {5, "sent "}, {5, ""}, {5, "other"},
  };
  for (const auto& [id, step] : acks)
    EXPECT_EQ(t.call("alert_page_ack", {{"pressId", id}, {"step", step}}).json, "null") << step;
  EXPECT_EQ(t.log_texts(), (std::vector<std::string>{
                             "#3 page received: pressed",
                             "#3 page received: released",
                             "#4 page received: sent",
                             "- page received: sent",
                         }));
}
