// The WinHTTP client against the stand-in server on loopback (run under Wine). The server
// is started outside, by alert_request_with_server.sh, which passes its port in
// ZELK_TEST_SERVER_PORT; without it the suite is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "os/http_client.hpp"

using nlohmann::json;

namespace {

// The server outlives the tests and is shared by them, so SetUp resets it before each one; a
// script left over from another test would answer the wrong request. GTEST_SKIP in SetUp also
// skips the test's body.
class WinHttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("ZELK_TEST_SERVER_PORT");
    if (!port) GTEST_SKIP() << "no stand-in server";
    base = fmt::format("http://127.0.0.1:{}", port);
    control("POST", "/__test/reset");
  }
  json control(const std::string& method, const std::string& path, const json& body = json::object()) {
    // A client of its own, so control calls do not depend on the limits under test. Its second
    // limit, 30 s, is well above the 5000 ms that the request queries below pass as their timeout.
    os::HttpClient c(os::HttpLimits{std::chrono::seconds(3), std::chrono::seconds(30), 0, 64 << 20});
    auto r = c.send({method, base + path, {{"Content-Type", "application/json"}}, method == "GET" ? "" : body.dump()});
    // Throws because ASSERT_ macros need a function that returns void; GoogleTest reports the
    // exception as a failure of the running test.
    if (!r || !r->body || r->status >= 400) throw std::runtime_error("control call failed: " + path);
    return json::parse(*r->body);
  }
  void script(const json& replies) { control("POST", "/__test/script", {{"path", "/api/zelk"}, {"replies", replies}}); }
  os::HttpRequest alert(const std::string& token = "tok") {
    return {"POST", base + "/api/zelk", {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}}, ""};
  }
  std::string base;
};

TEST_F(WinHttpClient, PostsTheAlertRequest) {
  const std::string token = control("POST", "/__test/sessions", {{"member", "m-ana"}})["token"];
  os::HttpClient client;
  auto r = client.send(alert(token));
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 201);
  ASSERT_TRUE(r->body);
  EXPECT_EQ(json::parse(*r->body)["requester"]["id"], "m-ana");
  auto seen = control("GET", "/__test/requests?path=/api/zelk&count=1&timeoutMs=5000");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "POST");
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer " + token);
  EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(seen[0]["headers"]["content-length"], "0");
  EXPECT_EQ(seen[0]["body"], "");
}

TEST_F(WinHttpClient, StatusesAndBodies) {
  // One reply per send below, in this order: a readable error, a body one byte over 10 MiB, whose
  // status must survive, and a connection dropped without a reply.
  script(json::array({{{"status", 429}, {"body", {{"error", "slow down"}, {"retryAfter", 30}}}},
                      {{"status", 201}, {"oversize", 10 * 1024 * 1024 + 1}},
                      {{"drop", true}}}));
  os::HttpClient client;
  auto r = client.send(alert());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  ASSERT_TRUE(r->body);
  EXPECT_EQ(json::parse(*r->body)["retryAfter"], 30);
  r = client.send(alert());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_FALSE(r->body) << "a body over the limit is a read failure";
  r = client.send(alert());
  ASSERT_FALSE(r);
  // Three sends, three arrivals: a client that repeated the request by itself after the dropped
  // connection would raise the count.
  EXPECT_EQ(control("GET", "/__test/requests?path=/api/zelk&count=3&timeoutMs=5000").size(), 3u)
      << "each request went out once";
}

TEST_F(WinHttpClient, FailuresWithoutAReply) {
  struct Row {
    std::string url;
    std::string kind;
  };
  // The last row needs port 1 on loopback to have no listener.
  const Row rows[] = {
      {"not an address", "Bad URL"},
      {"ftp://127.0.0.1/api/zelk", "Unknown Scheme"},
      {"http://127.0.0.1:1/api/zelk", "Connection Failed"},
  };
  for (const auto& row : rows) {
    os::HttpClient client;
    auto req = alert();
    req.url = row.url;
    auto r = client.send(req);
    ASSERT_FALSE(r) << row.url;
    EXPECT_EQ(os::http_failure_name(r.error().kind), row.kind) << row.url << ": " << r.error().detail;
  }
}

TEST_F(WinHttpClient, StallEndsAtTheLimit) {
  script(json::array({{{"stall", true}}}));
  // The second limit, 2 s, is the one that ends this request. The range of 1900 to 4000 ms below
  // allows for a timer that fires slightly early and for a slow machine.
  os::HttpClient client(os::HttpLimits{std::chrono::seconds(3), std::chrono::seconds(2), 5, 1024});
  const auto began = std::chrono::steady_clock::now();
  auto r = client.send(alert());
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(r);
  EXPECT_EQ(os::http_failure_name(r.error().kind), "Network Error") << r.error().detail;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST_F(WinHttpClient, BodyThatStopsComingEndsAtTheLimit) {
  control("PUT", "/__test/files/big.bin", {{"size", 100000}});
  // script() is tied to /api/zelk, so this reply is set by hand. The server stops after 1000 of
  // the 100,000 bytes, with the status already sent.
  control("POST", "/__test/script", {{"path", "/files/big.bin"}, {"replies", json::array({{{"stallAfter", 1000}}})}});
  os::HttpClient client(os::HttpLimits{std::chrono::seconds(3), std::chrono::seconds(2), 5, 1 << 20});
  const auto began = std::chrono::steady_clock::now();
  auto r = client.send({"GET", base + "/files/big.bin", {}, ""});
  const auto took = std::chrono::steady_clock::now() - began;
  // Unlike a stall before the headers, this is a reply: the status is known and the body alone is
  // missing, after the same 2 s.
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(r->body);
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(4000));
}

}  // namespace
