// The alert request against the stand-in server: every way a press can end.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "alert_key/request.hpp"
#include "alert_key/state.hpp"
#include "alert_request_server.hpp"
#include "support.hpp"

using namespace testing_support;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Splits a log line so that the tests can compare the texts exactly, which the changing times
// would spoil, and still work out pauses from the times.
struct Line {
  long long ms;      // milliseconds of the day
  std::string text;  // the line without its time stamp
};

// Cuts each line at fixed columns instead of parsing it, so the log's stamp layout is a
// precondition: hours at 11, minutes at 14, seconds at 17, milliseconds at 20, text from 25. A
// line shorter than 25 characters makes substr or stoll throw, which fails the test.
std::vector<Line> log_lines(TestApp& t) {
  std::vector<Line> out;
  std::istringstream in(t.read_log());
  for (std::string l; std::getline(in, l);) {
    // A stamp of 12:34:56.789 gives 43,200,000 + 2,040,000 + 56,000 + 789 = 45,296,789. stoll
    // reads base 10 unless told otherwise, so 08 and 09 are plain 8 and 9 and not broken octal
    // numbers.
    long long ms = std::stoll(l.substr(11, 2)) * 3'600'000 + std::stoll(l.substr(14, 2)) * 60'000 +
                   std::stoll(l.substr(17, 2)) * 1000 + std::stoll(l.substr(20, 3));
    out.push_back({ms, l.substr(25)});
  }
  return out;
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

// What the windows received: payloads (compact JSON) by "label event".
std::multimap<std::string, std::string> received(TestApp& t) {
  t.backend().drain();
  // A multimap keeps an event that was delivered twice as two entries, so the size and count
  // checks of the tests notice the repeat; a plain map would swallow it.
  std::multimap<std::string, std::string> out;
  for (const auto& d : t.backend().deliveries()) {
    // ordered_json keeps the keys in the order they were sent, so dump() can be compared with a
    // literal payload. Plain json would sort them and put "ok" before "press_id".
    auto e = ordered_json::parse(d.event_json);
    out.emplace(d.label + " " + e["event"].get<std::string>(), e["payload"].dump());
  }
  return out;
}

// Six registrations in total, two windows by three events. A test that then finds just two
// deliveries has shown that neither outcome event went to the other window as well.
void listen_all(TestApp& t) {
  // Both windows listen to both outcome events: each must reach only its own window.
  for (const char* label : {"main", "overlay"})
    for (const char* event : {"alert-sent", "alert-feedback", "alert-key"}) t.app().events().listen(label, event, 1);
}

std::vector<std::string> press_lines(std::uint64_t press, std::vector<std::string> texts) {
  for (auto& s : texts) s = fmt::format("#{} {}", press, s);
  return texts;
}

// The empty entry at index 0 lets the index equal the attempt number: sent_attempt[2] is the line
// of attempt 2/3.
constexpr const char* sent_attempt[] = {"", "request sent (attempt 1/3)", "request sent (attempt 2/3)",
                                        "request sent (attempt 3/3)"};

// The test also uses the name to pick out the row "Stalls", so renaming that row changes which
// timing checks run.
struct Case {
  std::string name;
  json replies;                     // scripted for "/api/zelk"; null: nothing scripted
  // Begins with the first "request sent" line itself, without the press number; the test adds "#1
  // ", the session line in front and the two notify lines behind.
  std::vector<std::string> lines;   // between the first "request sent" and the two notify lines
  std::string sent;                 // "alert-sent" payload; "CALL" stands for the server's own call
  std::string feedback;             // "alert-feedback" payload
  // Counts arrivals, not attempts. In TooManyRedirects three attempts lead to 18 requests, 6 per
  // attempt, because the followed redirects come back to the same path; that row therefore scripts
  // its 302 reply 18 times.
  int requests;                     // what the server saw
};

std::string sent_of(const std::string& rest) { return R"({"press_id":1,)" + rest; }

// Replies are used up in order, and a request beyond them gets the server's own answer.
// ServiceUnavailableThenCreated scripts one 503: attempt 1 takes it, attempt 2 gets a real 201
// with a call, hence CALL. Statuses 502, 503 and 504 are retried here, while 500 and the 4xx rows
// end the press at once. A 201 is a success even if its body cannot be read, which leaves call
// null. The nesting rows sit on both sides of a limit: 64 brackets are read, but 64 inside an
// object make 65 levels and count as no JSON.
const Case cases[] = {
    {"ServiceUnavailableThenCreated", json::array({503}),
     {sent_attempt[1], "response 503 (server unreachable), retrying", sent_attempt[2], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":CALL,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 2},
    {"ServiceUnavailableThreeTimes", json::array({{{"status", 503}, {"times", 3}}}),
     {sent_attempt[1], "response 503 (server unreachable), retrying", sent_attempt[2],
      "response 503 (server unreachable), retrying", sent_attempt[3], "response 503, not retried"},
     sent_of(R"("ok":false,"status":503,"call":null,"error":"Service Unavailable","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"network","retry_after":null,"status":503})", 3},
    {"BadGatewayDropGatewayTimeout", json::array({502, {{"drop", true}}, 504}),
     {sent_attempt[1], "response 502 (server unreachable), retrying", sent_attempt[2],
      "network error (Network Error), retrying", sent_attempt[3], "response 504, not retried"},
     sent_of(R"("ok":false,"status":504,"call":null,"error":"Gateway Timeout","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"network","retry_after":null,"status":504})", 3},
    {"AlreadyOpen", json::array({{{"status", 200}, {"body", {{"id", "c-7"}, {"status", "open"}}}}}),
     {sent_attempt[1], "response 200 (alert already open)"},
     sent_of(R"("ok":true,"status":200,"call":{"id":"c-7","status":"open"},"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":200})", 1},
    {"CreatedWithEmptyBody", json::array({201}), {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"CreatedWithTextBody", json::array({{{"status", 201}, {"text", "created!"}}}),
     {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"Unauthorized", json::array({{{"status", 401}, {"body", {{"error", "invalid token"}}}}}),
     {sent_attempt[1], "response 401, not retried"},
     sent_of(R"("ok":false,"status":401,"call":null,"error":"invalid token","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"session","retry_after":null,"status":401})", 1},
    {"Forbidden", json::array({{{"status", 403}, {"body", {{"error", "member is banned"}, {"id", "c-1"}}}}}),
     {sent_attempt[1], "response 403, not retried"},
     sent_of(R"("ok":false,"status":403,"call":null,"error":"member is banned","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"denied","retry_after":null,"status":403})", 1},
    {"TooManyRequests30", json::array({{{"status", 429}, {"body", {{"error", "slow down"}, {"retryAfter", 30}}}}}),
     {sent_attempt[1], "response 429, not retried"},
     sent_of(R"("ok":false,"status":429,"call":null,"error":"slow down","retry_after":30})"),
     R"({"press_id":1,"ok":false,"reason":"wait","retry_after":30,"status":429})", 1},
    {"TooManyRequestsNegative", json::array({{{"status", 429}, {"body", {{"error", "slow down"}, {"retryAfter", -5}}}}}),
     {sent_attempt[1], "response 429, not retried"},
     sent_of(R"("ok":false,"status":429,"call":null,"error":"slow down","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"wait","retry_after":null,"status":429})", 1},
    {"TooManyRequestsFraction", json::array({{{"status", 429}, {"body", {{"error", "slow down"}, {"retryAfter", 2.5}}}}}),
     {sent_attempt[1], "response 429, not retried"},
     sent_of(R"("ok":false,"status":429,"call":null,"error":"slow down","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"wait","retry_after":null,"status":429})", 1},
    {"TooManyRequestsQuoted", json::array({{{"status", 429}, {"body", {{"error", "slow down"}, {"retryAfter", "30"}}}}}),
     {sent_attempt[1], "response 429, not retried"},
     sent_of(R"("ok":false,"status":429,"call":null,"error":"slow down","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"wait","retry_after":null,"status":429})", 1},
    {"ServerErrorNotRetried", json::array({500}), {sent_attempt[1], "response 500, not retried"},
     sent_of(R"("ok":false,"status":500,"call":null,"error":"Internal Server Error","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"other","retry_after":null,"status":500})", 1},
    {"ErrorNotText", json::array({{{"status", 418}, {"body", {{"error", 5}, {"retryAfter", 3}}}}}),
     {sent_attempt[1], "response 418, not retried"},
     sent_of(R"("ok":false,"status":418,"call":null,"error":null,"retry_after":3})"),
     R"({"press_id":1,"ok":false,"reason":"other","retry_after":3,"status":418})", 1},
    {"ErrorBodyNotJson", json::array({{{"status", 400}, {"text", "<html>bad</html>"}}}),
     {sent_attempt[1], "response 400, not retried"},
     sent_of(R"("ok":false,"status":400,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"other","retry_after":null,"status":400})", 1},
    // Nested deeper than a reader may go: a body that is not JSON (and no crash).
    {"CreatedWithDeeplyNestedBody", json::array({{{"status", 201}, {"text", std::string(100'000, '[') + std::string(100'000, ']')}}}),
     {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"CreatedNestedAtTheLimit", json::array({{{"status", 201}, {"text", std::string(64, '[') + std::string(64, ']')}}}),
     {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":)" + std::string(64, '[') + std::string(64, ']') +
             R"(,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"CreatedNestedPastTheLimit", json::array({{{"status", 201}, {"text", R"({"id":"c-1","x":)" + std::string(64, '[') + std::string(64, ']') + "}"}}}),
     {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"TooManyRequestsDeeplyNestedBody",
     json::array({{{"status", 429}, {"text", R"({"error":"slow down","retryAfter":3,"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}}}),
     {sent_attempt[1], "response 429, not retried"},
     sent_of(R"("ok":false,"status":429,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"wait","retry_after":null,"status":429})", 1},
    {"BodyOverLimit", json::array({{{"status", 201}, {"oversize", 10 * 1024 * 1024 + 1}}}),
     {sent_attempt[1], "response 201 (alert sent)"},
     sent_of(R"("ok":true,"status":201,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":true,"reason":null,"retry_after":null,"status":201})", 1},
    {"ErrorBodyOverLimit", json::array({{{"status", 404}, {"oversize", 10 * 1024 * 1024 + 1}}}),
     {sent_attempt[1], "response 404, not retried"},
     sent_of(R"("ok":false,"status":404,"call":null,"error":null,"retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"other","retry_after":null,"status":404})", 1},
    {"TooManyRedirects", json::array({{{"status", 302}, {"headers", {{"Location", "/api/zelk"}}}, {"times", 18}}}),
     {sent_attempt[1], "network error (Too Many Redirects), retrying", sent_attempt[2],
      "network error (Too Many Redirects), retrying", sent_attempt[3],
      "network error (Too Many Redirects), gave up after 3 attempts"},
     sent_of(R"("ok":false,"status":null,"call":null,"error":"network","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"network","retry_after":null,"status":null})", 18},
    {"Stalls", json::array({{{"stall", true}, {"times", 3}}}),
     {sent_attempt[1], "network error (Network Error), retrying", sent_attempt[2],
      "network error (Network Error), retrying", sent_attempt[3],
      "network error (Network Error), gave up after 3 attempts"},
     sent_of(R"("ok":false,"status":null,"call":null,"error":"network","retry_after":null})"),
     R"({"press_id":1,"ok":false,"reason":"network","retry_after":null,"status":null})", 3},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure message would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AlertRequest : public ::testing::TestWithParam<Case> {};

// Runs one row from start to end. send_alert works on the calling thread and returns after the
// last attempt, so the log, the requests and the events can be read straight after it, and took
// covers the whole press.
TEST_P(AlertRequest, OutcomeLogAndEvents) {
  const Case& c = GetParam();
  StandInServer server;
  TestApp t;
  listen_all(t);
  const std::string token = server.token();
  // The slash at the end must not survive: the session line below shows the URL without it, and
  // the requests must arrive at /api/zelk, not //api/zelk. The answer "null" is the JSON text of a
  // command that succeeded.
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", server.url() + "/"}, {"token", token}}).json, "null");
  if (!c.replies.is_null()) server.script("/api/zelk", c.replies);

  const auto began = std::chrono::steady_clock::now();
  zelk::send_alert(t.app(), 1);
  const auto took = std::chrono::steady_clock::now() - began;

  auto lines = log_lines(t);
  auto expected = press_lines(1, c.lines);
  expected.insert(expected.begin(), "- session set (server " + server.url() + ")");
  for (const char* s : {"page notified: result", "overlay notified: result"}) expected.push_back(fmt::format("#1 {}", s));
  EXPECT_EQ(texts(lines), expected);

  auto seen = server.requests("/api/zelk", c.requests);
  // Stops the test on a wrong count, because the pause checks further down index seen[1] and
  // seen[2].
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.requests));
  for (const auto& r : seen) {
    EXPECT_EQ(r["path"], "/api/zelk");
    EXPECT_EQ(r["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(r["body"], "");
    // A client may follow a 302 with a GET, which has no body and need not carry these two
    // headers. The explicit length of 0 on a POST tells the server that no body follows.
    if (r["method"] == "POST") {
      EXPECT_EQ(r["headers"]["content-type"], "application/json");
      EXPECT_EQ(r["headers"]["content-length"], "0");
    }
  }

  auto got = received(t);
  // One event per window and no more; the counts below then tell which went where, and make the
  // later find() results valid to dereference.
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got.count("main alert-sent"), 1u);
  ASSERT_EQ(got.count("overlay alert-feedback"), 1u);
  std::string sent = got.find("main alert-sent")->second;
  std::string want_sent = c.sent;
  if (auto at = want_sent.find("CALL"); at != std::string::npos) {
    // The call the server opened, as it is now in its state.
    auto state = server.control("GET", "/__test/state");
    ASSERT_EQ(state["calls"].size(), 1u);
    auto call = ordered_json::parse(sent)["call"];
    EXPECT_EQ(call["id"], state["calls"][0]["id"]);
    EXPECT_EQ(call["requester"]["id"], "m-ana");
    // Puts the received call in for the four letters of CALL. The comparison that follows then
    // covers the fields around it, while the call itself is checked by the id and requester above.
    want_sent.replace(at, 4, call.dump());
  }
  EXPECT_EQ(sent, want_sent);
  EXPECT_EQ(got.find("overlay alert-feedback")->second, c.feedback);

  // The token stays in memory: not in the log, not in an event.
  EXPECT_EQ(t.read_log().find(token), std::string::npos);
  EXPECT_EQ(sent.find(token), std::string::npos);

  // Pauses between attempts, as the server saw them arrive.
  if (c.requests == 3 && c.name != "Stalls") {
    const double p1 = seen[1]["time"].get<double>() - seen[0]["time"].get<double>();
    const double p2 = seen[2]["time"].get<double>() - seen[1]["time"].get<double>();
    // The pauses are 500 ms after the first attempt and 1500 ms after the second. Neither may be
    // shorter; the 400 ms on top leave room for a slow machine and the new connection.
    EXPECT_GE(p1, 500);
    EXPECT_LT(p1, 900);
    EXPECT_GE(p2, 1500);
    EXPECT_LT(p2, 1900);
  }
  if (c.name == "Stalls") {
    // Each attempt ends at the 5 s limit; then the pauses.
    EXPECT_GE(took, std::chrono::milliseconds(3 * 5000 + 2000));
    // Three limits of 5000 ms and the pauses of 500 and 1500 ms make 17,000 ms; the upper bound is
    // 19,500 ms, so a fourth stalled attempt would show.
    EXPECT_LT(took, std::chrono::milliseconds(3 * 5000 + 2000 + 2500));
  }
}

// The row's name becomes part of the test name, as in
// Replies/AlertRequest.OutcomeLogAndEvents/AlreadyOpen. GoogleTest therefore needs the names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, AlertRequest, ::testing::ValuesIn(cases),
                         [](const auto& p) { return p.param.name; });

// No server notes arrivals here, so the pauses are read from the log's own times. A refused
// connection is retried like a 503, but ends without a status, so the payload has null and the
// error "network".
TEST(AlertRequestNoReply, RefusedConnectionThreeAttemptsWithPauses) {
  TestApp t;
  listen_all(t);
  const std::string url = fmt::format("http://127.0.0.1:{}", closed_port());
  ASSERT_EQ(t.call("alert_set_session", {{"serverUrl", url}, {"token", "tok-refused"}}).json, "null");
  zelk::send_alert(t.app(), 1);

  auto lines = log_lines(t);
  // An ASSERT, since the indexes 1, 3 and 5 used below are the three "request sent" lines only if
  // the whole log matches.
  ASSERT_EQ(texts(lines), (std::vector<std::string>{
                              "- session set (server " + url + ")",
                              "#1 request sent (attempt 1/3)",
                              "#1 network error (Connection Failed), retrying",
                              "#1 request sent (attempt 2/3)",
                              "#1 network error (Connection Failed), retrying",
                              "#1 request sent (attempt 3/3)",
                              "#1 network error (Connection Failed), gave up after 3 attempts",
                              "#1 page notified: result",
                              "#1 overlay notified: result",
                          }));
  // From one "request sent" to the next, failure included. Stamps of 1000, 1510 and 3020 would
  // give pauses of 510 and 1510, inside both ranges.
  const long long p1 = lines[3].ms - lines[1].ms, p2 = lines[5].ms - lines[3].ms;
  EXPECT_GE(p1, 500);
  EXPECT_LT(p1, 800);
  EXPECT_GE(p2, 1500);
  EXPECT_LT(p2, 1800);
  auto got = received(t);
  EXPECT_EQ(got, (std::multimap<std::string, std::string>{
                     {"main alert-sent", R"({"press_id":1,"ok":false,"status":null,"call":null,"error":"network","retry_after":null})"},
                     {"overlay alert-feedback", R"({"press_id":1,"ok":false,"reason":"network","retry_after":null,"status":null})"},
                 }));
}

// Two ways to have no session, never set and set then cleared, must end alike. Both windows are
// still told, and press number 4 shows that the number passed in is the one reported.
TEST(AlertRequestNoReply, NoSessionSendsNothing) {
  StandInServer server;
  for (bool cleared : {false, true}) {
    TestApp t;
    listen_all(t);
    if (cleared) {
      t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", "tok-x"}});
      t.call("alert_clear_session");
    }
    zelk::send_alert(t.app(), 4);
    auto lines = texts(log_lines(t));
    // Compares the last three lines, because the cleared round has at least a session line in
    // front of them that the other round lacks.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"#4 NOT sent: no session (not signed in yet)", "#4 page notified: result",
                                        "#4 overlay notified: result"}));
    EXPECT_EQ(received(t), (std::multimap<std::string, std::string>{
                               {"main alert-sent", R"({"press_id":4,"ok":false,"status":null,"call":null,"error":"no_session","retry_after":null})"},
                               {"overlay alert-feedback", R"({"press_id":4,"ok":false,"reason":"session","retry_after":null,"status":null})"},
                           }));
  }
  // A request that went out by mistake could still be on its way; without this wait the count of
  // zero might be taken too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.requests("/api/zelk", 0, 0).size(), 0u) << "no connection was made";
}

// The server URL may have a path of its own. /org/v2/ and api/zelk join to /org/v2/api/zelk: the
// stored path is not replaced and the slash is not doubled.
TEST(AlertRequestPath, StoredPathIsKept) {
  StandInServer server;
  TestApp t;
  server.script("/org/v2/api/zelk", json::array({201}));
  t.call("alert_set_session", {{"serverUrl", server.url() + "/org/v2/"}, {"token", "tok-path"}});
  zelk::send_alert(t.app(), 2);
  EXPECT_EQ(server.requests("/org/v2/api/zelk", 1).size(), 1u);
  EXPECT_NE(t.read_log().find("#2 response 201 (alert sent)\n"), std::string::npos);
}

// The limit itself is allowed: 10 * 1024 * 1024 = 10,485,760 bytes are read, while one byte more,
// in the row BodyOverLimit, leaves call null.
TEST(AlertRequestLimit, BodyOfExactlyTheLimitIsRead) {
  StandInServer server;
  TestApp t;
  listen_all(t);
  server.script("/api/zelk", json::array({{{"status", 201}, {"oversize", 10 * 1024 * 1024}}}));
  t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", server.token()}});
  zelk::send_alert(t.app(), 1);
  auto got = received(t);
  auto sent = ordered_json::parse(got.find("main alert-sent")->second);
  ASSERT_TRUE(sent["call"].is_string());
  // The body is one JSON string, so its two quotes are part of the 10,485,760 bytes and 10,485,758
  // characters remain.
  EXPECT_EQ(sent["call"].get<std::string>().size(), 10u * 1024 * 1024 - 2);
}

TEST(AlertFeedbackReason, FromTheResult) {
  using R = zelk::AlertResult;
  struct Row {
    R result;
    std::optional<std::string> reason;
  };
  // The first three values are press number, ok and status, the fifth is the error. On a failure
  // the status decides; without one the error does, and with neither the reason is "network". 502,
  // 503 and 504 are "network" but 599 is "other", so not every 5xx counts as unreachable.
  const Row rows[] = {
      {{1, true, 201, {}, {}, {}}, std::nullopt},       {{1, true, 200, {}, {}, {}}, std::nullopt},
      {{1, false, 401, {}, {}, {}}, "session"},         {{1, false, 403, {}, {}, {}}, "denied"},
      {{1, false, 429, {}, {}, {}}, "wait"},            {{1, false, 502, {}, {}, {}}, "network"},
      {{1, false, 503, {}, {}, {}}, "network"},         {{1, false, 504, {}, {}, {}}, "network"},
      {{1, false, 404, {}, {}, {}}, "other"},           {{1, false, 599, {}, {}, {}}, "other"},
      {{1, false, {}, {}, "no_session", {}}, "session"}, {{1, false, {}, {}, "network", {}}, "network"},
      {{1, false, {}, {}, {}, {}}, "network"},
  };
  for (const auto& r : rows) EXPECT_EQ(zelk::alert_feedback_reason(r.result), r.reason);
}

}  // namespace
