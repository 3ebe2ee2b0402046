// The model download and the streamed HTTP body against the stand-in server's file endpoint.
// On Linux the suite starts the server itself; under Wine a wrapper starts it beside Wine
// and passes its port in ZELK_TEST_SERVER_PORT.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "os/files.hpp"
#include "os/http_client.hpp"
#include "os/sha256.hpp"
#include "support.hpp"
#include "voice/catalogue.hpp"
#include "voice/download.hpp"

#ifndef _WIN32
#include "alert_request_server.hpp"
#endif

using namespace testing_support;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The stand-in server: started here on Linux, given by the wrapper under Wine.
class Server {
 public:
  // A port in the environment wins, and then own_ stays null. Without the variable, a Linux build
  // starts its own server, while a Windows build leaves base_ empty, which makes available() false
  // and the fixtures skip.
  Server() {
    if (const char* port = std::getenv("ZELK_TEST_SERVER_PORT")) {
      base_ = fmt::format("http://127.0.0.1:{}", port);
    } else {
#ifndef _WIN32
      own_ = std::make_unique<StandInServer>();
      base_ = own_->url();
#endif
    }
    // A server given by port outlives a single fixture, so each fixture asks for a reset before it
    // defines files or scripts.
    if (!base_.empty()) control("POST", "/__test/reset");
  }
  bool available() const { return !base_.empty(); }
  const std::string& base() const { return base_; }

  // Each call uses a new client and throws when there is no reply, no body or a status of 400 or
  // more, so a broken setup stops the test instead of showing up later as a wrong download result.
  // The 60 seconds leave room for the request in OneAtATime that may wait 20 seconds on the
  // server.
  json control(const std::string& method, const std::string& path, const json& body = json::object()) {
    os::HttpClient c(os::HttpLimits{std::chrono::seconds(3), std::chrono::seconds(60), 0, 64 << 20});
    auto r = c.send({method, base_ + path, {{"Content-Type", "application/json"}}, method == "GET" ? "" : body.dump()});
    if (!r || !r->body || r->status >= 400)
      throw std::runtime_error(fmt::format("control {} {} failed: {}", method, path, r && r->body ? *r->body : ""));
    return json::parse(*r->body);
  }
  // A file of `size` pattern bytes at /files/{name}; its SHA-256.
  std::string define(const std::string& name, std::uint64_t size) {
    // The digest comes from the server's reply, so the tests need no knowledge of the byte
    // pattern. A reply without "sha256" makes the conversion to a string throw.
    return control("PUT", "/__test/files/" + name, {{"size", size}})["sha256"];
  }
  // Scripts a single reply for the path. The reply is either an object such as {"truncateAfter":
  // 300000} or a bare status number, as in StatusesAndRedirects.
  void fault(const std::string& name, const json& reply) {
    control("POST", "/__test/script", {{"path", "/files/" + name}, {"replies", json::array({reply})}});
  }

 private:
  std::string base_;
#ifndef _WIN32
  // Holds a server only when this process started it; its lifetime is then that of the fixture.
  std::unique_ptr<StandInServer> own_;
#endif
};

// A catalogue row of our own, pointing at the stand-in server.
struct Row {
  // The defaults are tied to the fixture: events() expects the model name "test", and model() ends
  // in this file name.
  std::string name = "test", file_name = "ggml-test.bin", url, digest;
  std::uint64_t size = 0;
  // The values are matched by position, and four of the five are strings, so a swapped pair would
  // still compile.
  zelk::ModelSpec spec() const { return {name, file_name, url, digest, size}; }
};

// Reads the whole file into memory. A failed hash gives an empty string, which cannot equal a
// served digest, so the comparison fails rather than the helper.
std::string sha256_of_file(const fs::path& p) {
  os::Sha256 h;
  h.update(read_file(p));
  return h.finish_hex().value_or("");
}

// The two counts of one progress event, without the model name, which events() has checked by
// then.
struct Progress {
  std::uint64_t downloaded, total;
};

// Tests get a row from row_for(), change the row or the server's reply if they want a failure,
// call run() and then compare the result, the files on disk and events().
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.available()) GTEST_SKIP() << "no stand-in server";
    // Both labels must be registered before a download starts, since events() expects the two
    // windows to receive equally many events.
    for (const char* label : {"main", "overlay"}) t.app().events().listen(label, "voice-download-progress", 1);
  }
  // Size and digest describe exactly what is served, so an unchanged row downloads successfully.
  // Tests break one property at a time from there.
  Row row_for(const std::string& file, std::uint64_t size) {
    Row r;
    r.url = server.base() + "/files/" + file;
    r.digest = server.define(file, size);
    r.size = size;
    return r;
  }
  fs::path models() { return t.app_dir() / "models"; }
  fs::path model() { return models() / "ggml-test.bin"; }
  // Runs the download on the calling thread and returns its result directly, below the coroutines
  // that handle the one-at-a-time flag.
  std::expected<void, std::string> run(const Row& r) { return zelk::download_model(t.app(), r.spec(), model()); }
  // The progress events that reached the main window (the overlay gets the same).
  std::vector<Progress> events() {
    std::vector<Progress> main, overlay;
    const auto lines = t.delivery_lines();
    // Starting at `seen` skips deliveries of earlier cases, because the delivery lines accumulate
    // over the whole test.
    for (std::size_t i = seen; i < lines.size(); ++i) {
      const auto& line = lines[i];
      // A line is the label, the event name and the JSON, separated by single spaces. For "main
      // voice-download-progress {...}" the first space is at 4, so label is "main"; in the rest
      // the next space is at 23 and the JSON starts at 24. Only the first space of each part
      // counts, so spaces inside the JSON do no harm.
      const auto space = line.find(' ');
      const auto label = line.substr(0, space);
      const auto rest = line.substr(space + 1);
      EXPECT_TRUE(rest.starts_with("voice-download-progress ")) << line;
      // The ordered type keeps the keys as they were sent. Plain json sorts them, and "downloaded"
      // would then come before "model" whatever the sender wrote.
      auto j = nlohmann::ordered_json::parse(rest.substr(rest.find(' ') + 1));
      EXPECT_EQ(j.begin().key(), "model");
      EXPECT_EQ(j["model"], "test");
      (label == "main" ? main : overlay).push_back({j["downloaded"], j["total"]});
    }
    // Only the number of events is compared between the windows; the values returned are those of
    // the main window.
    EXPECT_EQ(main.size(), overlay.size()) << "every window is told";
    return main;
  }

  // Declared before the app, so it is destroyed after it: the app can shut down while the server
  // still exists.
  Server server;
  TestApp t;
  std::size_t seen = 0;  // deliveries before the current case
};

}  // namespace

TEST_F(Download, EventsAndTheVerifiedFile) {
  // 5,242,887 bytes: large enough for many pieces, and the odd 7 keeps it from being a multiple of
  // a power-of-two buffer, so the end of the file is a short piece.
  const std::uint64_t size = 5 * 1024 * 1024 + 7;
  const auto r = row_for("m.bin", size);
  const auto started = std::chrono::steady_clock::now();
  auto done = run(r);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(fs::file_size(model()), size);
  EXPECT_EQ(sha256_of_file(model()), r.digest);
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));

  auto ev = events();
  // Zero, the first piece and the final count make three. This must stay an ASSERT, because the
  // unsigned subtraction of 3 further down would wrap on a shorter list.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front().downloaded, 0u) << "first: nothing yet";
  EXPECT_GT(ev[1].downloaded, 0u) << "then the first piece";
  EXPECT_EQ(ev.back().downloaded, size) << "last: the final count";
  for (std::size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].total, size);
    if (i) {
      // Equal neighbours are allowed, since the final count may repeat the count of the event
      // before it.
      EXPECT_GE(ev[i].downloaded, ev[i - 1].downloaded);
    }
  }
  // At most one between the first piece and the final count per 200 ms of the run.
  const auto intervals = static_cast<std::size_t>(elapsed / std::chrono::milliseconds(200));
  EXPECT_LE(ev.size() - 3, intervals) << ev.size() << " events in " << elapsed.count() << " ns";
}

// Every case must leave the same traces: an error text, no .part file and the older model
// unchanged. The cases differ in which side is altered, the catalogue row or the server's reply.
TEST_F(Download, Failures) {
  const std::uint64_t size = 1024 * 1024 + 3;
  struct Case {
    std::string what;
    std::function<Row(Row)> row;  // changes the row of the served file
    // Null means that the server serves the file normally.
    json fault;
    std::string error;
    std::optional<std::uint64_t> last_event;  // the final count, when events are sent
  };
  // In the first case the row says 1,048,578 bytes while 1,048,579 are served. It sets no
  // last_event and its error does not start with "download failed", so its events are left
  // unchecked. The upper-case digest shows that digests are compared by exact text, not by value.
  const std::vector<Case> cases{
      {"one byte more than the catalogue size", [](Row r) { --r.size; return r; }, nullptr,
       "download is larger than expected", std::nullopt},
      {"closed early", [](Row r) { return r; }, {{"truncateAfter", 300000}},
       fmt::format("download incomplete (300000 of {} bytes)", size), 300000},
      {"closed at once", [](Row r) { return r; }, {{"truncateAfter", 0}},
       fmt::format("download incomplete (0 of {} bytes)", size), 0},
      {"other content", [](Row r) { r.digest = std::string(64, '0'); return r; }, nullptr,
       "downloaded model is corrupted (SHA-256 mismatch)", size},
      {"digest in upper case", [](Row r) { for (auto& c : r.digest) c = static_cast<char>(std::toupper(c)); return r; },
       nullptr, "downloaded model is corrupted (SHA-256 mismatch)", size},
      {"not found", [this](Row r) { r.url = server.base() + "/files/missing.bin"; return r; }, nullptr,
       "download failed: HTTP status 404", std::nullopt},
      {"server error", [](Row r) { return r; }, {{"status", 503}}, "download failed: HTTP status 503", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, so that a case which replaced or removed the file cannot affect
    // the next one.
    write_file(model(), "an older model");
    seen = t.delivery_lines().size();  // earlier events are not this case's
    // The file is defined before its fault is scripted, and the case's change is applied last, so
    // it can override the url, size or digest that row_for() filled in.
    auto r = c.row(row_for("f.bin", size));
    if (!c.fault.is_null()) server.fault("f.bin", c.fault);
    auto done = run(r);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    EXPECT_FALSE(fs::exists(zelk::part_path(model()))) << "no .part after a failure";
    EXPECT_EQ(read_file(model()), "an older model") << "the older file is untouched";
    auto ev = events();
    if (c.last_event) {
      // Two events are required even when the connection closes at once: the opening 0 and the
      // final count are sent separately, although both are 0 there.
      ASSERT_GE(ev.size(), 2u);
      EXPECT_EQ(ev.front().downloaded, 0u);
      EXPECT_EQ(ev.back().downloaded, *c.last_event);
    } else if (c.error.starts_with("download failed")) {
      EXPECT_TRUE(ev.empty()) << "no events without a reply";
    }
  }
}

TEST_F(Download, NoServer) {
  // The row is valid apart from its address, so the failure can only come from the connection.
  auto r = row_for("m.bin", 10);
#ifndef _WIN32
  r.url = fmt::format("http://127.0.0.1:{}/files/m.bin", closed_port());
#else
  r.url = "http://127.0.0.1:1/files/m.bin";
#endif
  auto done = run(r);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("download failed: ")) << done.error();
  // The reason after the prefix depends on the platform, so the test only asks that there is one.
  EXPECT_GT(done.error().size(), std::string("download failed: ").size());
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));
  EXPECT_TRUE(events().empty());
}

TEST_F(Download, BytesPastTheAnnouncedLengthAreNotTheBody) {
  const auto r = row_for("m.bin", 70000);
  // The row still has the true size of 70000. The additional byte lies outside the announced
  // length and must not trigger the "larger than expected" error that a too small row does in
  // Failures.
  server.fault("m.bin", {{"extraBytes", 1}});
  auto done = run(r);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(sha256_of_file(model()), r.digest);
}

TEST_F(Download, StalePartIsTruncated) {
  const auto r = row_for("m.bin", 200000);
  // 600,000 bytes, three times the model. Writing over it without truncating would leave 400,000
  // old bytes at the end, and the digest would not match.
  write_file(zelk::part_path(model()), std::string(3 * 200000, 'x'));
  auto done = run(r);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(sha256_of_file(model()), r.digest);
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));

  // A stale .part is also gone after a failed download.
  write_file(zelk::part_path(model()), "stale");
  server.fault("m.bin", {{"truncateAfter", 10}});
  EXPECT_FALSE(run(r));
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));
}

TEST_F(Download, PathsThatCannotBeUsed) {
  const auto r = row_for("m.bin", 1000);
  // A bare file name has no parent folder and is refused with a fixed text.
  EXPECT_EQ(zelk::download_model(t.app(), r.spec(), "ggml-test.bin"),
            std::unexpected(std::string("invalid model path")));

  // The models folder's place is taken by a file.
  write_file(t.app_dir() / "blocked", "a file");
  auto blocked = zelk::download_model(t.app(), r.spec(), t.app_dir() / "blocked" / "ggml-test.bin");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("cannot create " + os::path_to_utf8_lossy(t.app_dir() / "blocked") + ": "))
      << blocked.error();

  // The model's place is taken by a folder that is not empty: the move fails, the .part goes.
  write_file(model() / "inside", "x");
  auto occupied = run(r);
  ASSERT_FALSE(occupied);
  EXPECT_TRUE(occupied.error().starts_with("cannot move downloaded model into place: ")) << occupied.error();
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));
}

// The first download is held open by a stalled reply while others are tried against it, and is
// then ended from the server's side. The order matters: the flag may only be examined once the
// request is known to have arrived.
TEST_F(Download, OneAtATime) {
  const std::uint64_t size = 400000;
  const auto r = row_for("slow.bin", size);
  const auto spec = r.spec();
  server.fault("slow.bin", {{"stallAfter", 100000}});
  auto& state = *t.app().state<zelk::VoiceState>();

  // The coroutine runs on the app's worker threads, and the future brings its result back to the
  // test thread. The app, state and spec are locals or fixture members that live until first.get()
  // has returned.
  auto first = asio::co_spawn(t.app().runtime().workers(), zelk::download_catalogue_model(t.app(), state, spec),
                              asio::use_future);
  // The request has reached the server: the first download holds the flag.
  server.control("GET", "/__test/requests?path=/files/slow.bin&count=1&timeoutMs=20000");
  // A zero wait only asks for the state: timeout means still running. The message after it, with
  // its first.get(), is evaluated only if the check fails.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << first.get().error();
  EXPECT_TRUE(state.downloading.load());

  // The running download is for a different model than either name, so the refusals show one flag
  // for all models, not one per model.
  for (const char* model : {"small", "base"}) {
    auto second = asio::co_spawn(t.app().runtime().workers(),
                                 zelk::voice_download_model(t.app(), state, std::string(model)), asio::use_future);
    EXPECT_EQ(second.get(), std::unexpected(std::string("a model download is already in progress"))) << model;
    EXPECT_TRUE(state.downloading.load()) << "the running download keeps the flag";
  }
  // The same refusal is expected one level down, where the spec is passed directly without a
  // catalogue lookup.
  auto again = asio::co_spawn(t.app().runtime().workers(), zelk::download_catalogue_model(t.app(), state, spec),
                              asio::use_future);
  EXPECT_EQ(again.get(), std::unexpected(std::string("a model download is already in progress")));

  server.control("POST", "/__test/reset");  // ends the stalled connection
  // The bounded wait turns a download that never ends into a failure; get() alone would block
  // forever.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto result = first.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("download incomplete (")) << result.error();
  EXPECT_FALSE(state.downloading.load()) << "cleared after a failure";
  EXPECT_FALSE(fs::exists(zelk::part_path(model())));
}

TEST_F(Download, CompleteFileAnswersAtOnce) {
  auto& state = *t.app().state<zelk::VoiceState>();
  // Of the catalogue size: no request to the public address, no event.
  const auto& base = zelk::model_spec(std::string("base"))->get();
  const auto path = *zelk::model_path(t.app(), base);
  fs::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary); }
  // Growing an empty file gives the right length but not the model's content. The command still
  // reports it as downloaded, so this answer rests on the size and not on the digest.
  fs::resize_file(path, base.size);

  auto done = asio::co_spawn(t.app().runtime().workers(), zelk::voice_download_model(t.app(), state, std::string("base")),
                             asio::use_future);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto status = done.get();
  ASSERT_TRUE(status) << status.error();
  // Comparing the dumped text of ordered objects also fixes the order of the keys, which comparing
  // plain json values would not.
  EXPECT_EQ(nlohmann::ordered_json(*status).dump(),
            nlohmann::ordered_json({{"model", "base"}, {"downloaded", true}, {"path", os::path_to_utf8_lossy(path)},
                                    {"size_bytes", base.size}, {"downloading", false}})
                .dump());
  EXPECT_FALSE(state.downloading.load());
  EXPECT_TRUE(t.delivery_lines().empty());

  // A name outside the catalogue leaves the flag alone.
  state.downloading = true;
  auto unknown = asio::co_spawn(t.app().runtime().workers(),
                                zelk::voice_download_model(t.app(), state, std::string("tiny")), asio::use_future);
  EXPECT_EQ(unknown.get(), std::unexpected(std::string("unknown voice model 'tiny'")));
  EXPECT_TRUE(state.downloading.load());
  state.downloading = false;
}

TEST_F(Download, TheSuccessfulAnswerAfterADownload) {
  const auto r = row_for("m.bin", 123457);
  const auto spec = r.spec();
  auto& state = *t.app().state<zelk::VoiceState>();
  auto done = asio::co_spawn(t.app().runtime().workers(), zelk::download_catalogue_model(t.app(), state, spec),
                             asio::use_future);
  auto status = done.get();
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->downloaded);
  EXPECT_FALSE(status->downloading) << "the answer describes the state after the download";
  // The path in the answer is derived from the app folder and the row's file name, and must agree
  // with model().
  EXPECT_EQ(status->path, os::path_to_utf8_lossy(model()));
  EXPECT_FALSE(state.downloading.load());
}

// --- the streamed body of the HTTP client ---

class HttpStream : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.available()) GTEST_SKIP() << "no stand-in server";
  }
  // There are two levels of result: `end` holds an error when no body was streamed at all, and
  // otherwise a value that says how the body ended, which may still be a failure.
  struct Got {
    std::expected<os::HttpStreamEnd, os::HttpFailure> end;
    std::string body;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    bool counts_add_up = true;
  };
  // In the limits, the zero duration sets no limit on the whole transfer, and the last value is
  // the longest time without data. The default stop_after of SIZE_MAX never stops the stream.
  Got stream(const std::string& path, os::HttpLimits limits = {std::chrono::seconds(5), std::chrono::milliseconds(0), 5, 0,
                                                                std::chrono::seconds(20)},
             std::size_t piece = 65536, std::size_t stop_after = SIZE_MAX) {
    // Starts as a failure, so that the result cannot look like a success before the client has
    // filled it in.
    Got g{std::unexpected(os::HttpFailure{os::HttpFailureKind::network_error, ""}), {}};
    os::HttpClient client(limits);
    g.end = client.stream({"GET", server.base() + path, {}, ""},
                          [&](std::string_view bytes, std::uint64_t received) {
                            g.body += bytes;
                            ++g.pieces;
                            g.largest = std::max(g.largest, bytes.size());
                            // `received` is the running total including the current piece, so it
                            // must equal the length collected so far.
                            if (received != g.body.size()) g.counts_add_up = false;
                            // Returning false stops the transfer. With stop_after 1, the first
                            // non-empty piece already does so.
                            return g.body.size() < stop_after;
                          },
                          piece);
    return g;
  }
  Server server;
};

TEST_F(HttpStream, WholeBodyInPieces) {
  const auto digest = server.define("m.bin", 3000000);
  auto g = stream("/files/m.bin", {std::chrono::seconds(5), std::chrono::milliseconds(0), 5, 0, std::chrono::seconds(20)},
                  262144);
  ASSERT_TRUE(g.end) << g.end.error().detail;
  EXPECT_EQ(g.end->status, 200);
  EXPECT_EQ(g.end->end, os::HttpBodyEnd::complete) << g.end->detail;
  EXPECT_EQ(g.body.size(), 3000000u);
  os::Sha256 h;
  h.update(g.body);
  EXPECT_EQ(h.finish_hex().value_or(""), digest);
  // The piece argument is an upper bound, not an exact size. 3,000,000 bytes at no more than
  // 262,144 each take at least 12 pieces.
  EXPECT_LE(g.largest, 262144u);
  EXPECT_TRUE(g.counts_add_up);
}

TEST_F(HttpStream, Ends) {
  server.define("m.bin", 500000);
  struct Case {
    std::string what;
    json fault;
    std::size_t stop_after;
    os::HttpBodyEnd end;
    std::size_t received;
  };
  // A received of 0 means "not checked": when the sink stops after the first piece, the length of
  // that piece is not fixed.
  const std::vector<Case> cases{
      {"stopped by the sink", nullptr, 1, os::HttpBodyEnd::stopped, 0},
      {"closed early", {{"truncateAfter", 123456}}, SIZE_MAX, os::HttpBodyEnd::cut_short, 123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.fault.is_null()) server.fault("m.bin", c.fault);
    auto g = stream("/files/m.bin", {std::chrono::seconds(5), std::chrono::milliseconds(0), 5, 0, std::chrono::seconds(20)},
                    65536, c.stop_after);
    ASSERT_TRUE(g.end) << g.end.error().detail;
    EXPECT_EQ(g.end->end, c.end) << g.end->detail;
    if (c.received) {
      EXPECT_EQ(g.body.size(), c.received);
    }
    if (c.end == os::HttpBodyEnd::stopped) {
      EXPECT_EQ(g.pieces, 1u);
    }
  }
}

TEST_F(HttpStream, ReadLimitEndsAStalledBody) {
  server.define("m.bin", 500000);
  server.fault("m.bin", {{"stallAfter", 1000}});
  // No limit on the whole transfer; one second without data ends it.
  auto g = stream("/files/m.bin", {std::chrono::seconds(5), std::chrono::milliseconds(0), 5, 0, std::chrono::seconds(1)});
  // The reply had begun before the stall, so the outer result is a value, and the timeout appears
  // in its `end` and `detail`. The 1000 bytes sent before it have still reached the sink.
  ASSERT_TRUE(g.end) << g.end.error().detail;
  EXPECT_EQ(g.end->end, os::HttpBodyEnd::failed);
  EXPECT_FALSE(g.end->detail.empty());
  EXPECT_EQ(g.body.size(), 1000u);
  // Releases the connection that the server is still holding open.
  server.control("POST", "/__test/reset");
}

TEST_F(HttpStream, StatusesAndRedirects) {
  server.define("m.bin", 1000);
  // Redirects are followed; their own bodies are not the body.
  server.control("POST", "/__test/script",
                 {{"path", "/files/hop"},
                  {"replies", json::array({{{"status", 302}, {"text", "not this"}, {"headers", {{"Location", "/files/m.bin"}}}}})}});
  auto hop = stream("/files/hop");
  ASSERT_TRUE(hop.end) << hop.end.error().detail;
  EXPECT_EQ(hop.end->status, 200);
  EXPECT_EQ(hop.body.size(), 1000u);

  // The path redirects to itself 20 times, enough to pass the client's limit on redirects.
  server.control("POST", "/__test/script",
                 {{"path", "/files/loop"},
                  {"replies", json::array({{{"status", 302}, {"headers", {{"Location", "/files/loop"}}}, {"times", 20}}})}});
  auto loop = stream("/files/loop");
  ASSERT_FALSE(loop.end);
  EXPECT_EQ(loop.end.error().kind, os::HttpFailureKind::too_many_redirects) << loop.end.error().detail;
  server.control("DELETE", "/__test/script");

  for (int status : {400, 404, 500}) {
    // The status is passed as a bare number, the short form of a scripted reply.
    server.fault("m.bin", status);
    auto g = stream("/files/m.bin");
    ASSERT_FALSE(g.end) << status;
    EXPECT_EQ(g.end.error().kind, os::HttpFailureKind::error_status);
    // The same text follows "download failed: " in the errors that the Failures test expects.
    EXPECT_EQ(g.end.error().detail, fmt::format("HTTP status {}", status));
    EXPECT_EQ(g.pieces, 0u) << "an error body is not read";
  }
}

// --- the command, as the pages call it ---

TEST(DownloadCommand, AnswersWithoutADownload) {
  // Needs no server: each case is answered from the complete file on disk or refused before a
  // request is made.
  TestApp t;
  t.app().events().listen("main", "voice-download-progress", 1);
  auto& state = *t.app().state<zelk::VoiceState>();
  const auto& small = zelk::model_catalogue()[0];
  const auto path = t.app_dir() / "models" / "ggml-small.bin";
  fs::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary); }
  // The file has the size of the first catalogue row, which the test takes to be "small", and that
  // is enough for it to count as downloaded.
  fs::resize_file(path, small.size);
  const auto status = [&](bool downloaded, bool downloading) {
    return nlohmann::ordered_json({{"model", "small"}, {"downloaded", downloaded}, {"path", os::path_to_utf8_lossy(path)},
                                   {"size_bytes", small.size}, {"downloading", downloading}})
        .dump();
  };

  struct Case {
    json args;
    bool busy;  // another download holds the flag
    bool ok;
    std::string answer;
  };
  // A missing or null model means "small". The url and digest arguments change nothing, so a page
  // cannot choose where a model comes from. With the flag set, even the complete "small" is
  // refused, so the flag is checked before the file.
  const std::vector<Case> cases{
      {json::object(), false, true, status(true, false)},
      {{{"model", nullptr}}, false, true, status(true, false)},
      {{{"model", "small"}, {"url", "http://127.0.0.1:1/evil"}, {"digest", "0"}}, false, true, status(true, false)},
      {{{"model", "tiny"}}, false, false, json("unknown voice model 'tiny'").dump()},
      {{{"model", 5}}, false, false, ""},  // the command layer's argument error
      {json::object(), true, false, json("a model download is already in progress").dump()},
      {{{"model", "base"}}, true, false, json("a model download is already in progress").dump()},
  };
  for (const auto& c : cases) {
    // Set for each case, because the check at the end of the loop expects the command to leave it
    // exactly as it was.
    state.downloading = c.busy;
    auto reply = t.call("voice_download_model", c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.args.dump() << " " << reply.json;
    // A command must answer once, on success and on failure alike.
    EXPECT_EQ(reply.count, 1);
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.json, c.answer) << c.args.dump();
    }
    EXPECT_EQ(state.downloading.load(), c.busy) << "only the download that set the flag clears it";
  }
  state.downloading = false;
  EXPECT_TRUE(t.delivery_lines().empty()) << "a complete file is not downloaded again";
}
