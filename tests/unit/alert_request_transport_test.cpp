// The HTTP client's failure kinds, against raw loopback servers that misbehave on purpose
// and a TLS server whose certificate no authority signed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "alert_request_server.hpp"
#include "os/http_client.hpp"
#include "support.hpp"

using namespace testing_support;

namespace {

// Answers every connection with the same bytes, then closes it.
class RawServer {
 public:
  // With read_first false the reply goes out at once, before the client says anything.
  explicit RawServer(std::string reply, bool read_first = true) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address leaves the port at 0, so the system picks a free one; getsockname below
    // then tells which, in network byte order.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    // Started after listen(), so a client that connects straight after the constructor waits in
    // the backlog even if the thread has not reached accept() yet.
    thread_ = std::thread([this, read_first] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string got;
        char buf[4096];
        // Reads up to the blank line that ends the request's headers; post() sends no body after
        // it. If the client hangs up first, the loop ends and the connection still counts.
        while (read_first && got.find("\r\n\r\n") == std::string::npos) {
          auto k = read(c, buf, sizeof buf);
          if (k <= 0) break;
          got.append(buf, static_cast<std::size_t>(k));
        }
        ++connections_;
        [[maybe_unused]] auto w = write(c, reply_.data(), reply_.size());
        close(c);
      }
    });
  }
  ~RawServer() {
    // Order matters: the shutdown makes a blocked accept() fail, which ends the thread's loop,
    // while closing the socket alone need not wake it. The join comes last, since destroying a
    // joinable std::thread would end the program.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}/api/zelk", port_); }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  std::string reply_;
  int fd_;
  std::uint16_t port_;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

os::HttpRequest post(std::string url) {
  return {"POST", std::move(url), {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}, ""};
}

TEST(HttpClientFailures, KindNames) {
  struct Row {
    std::string url;
    os::HttpFailureKind kind;
  };
  // Port 99999 is above 65535, so the address itself is bad, while the last row is well formed and
  // fails on connecting.
  const Row rows[] = {
      {"not an address", os::HttpFailureKind::bad_url},
      {"http://127.0.0.1:99999/api/zelk", os::HttpFailureKind::bad_url},
      {"ftp://127.0.0.1/api/zelk", os::HttpFailureKind::unknown_scheme},
      {"file:///etc/passwd", os::HttpFailureKind::unknown_scheme},
      {fmt::format("http://127.0.0.1:{}/api/zelk", closed_port()), os::HttpFailureKind::connection_failed},
  };
  for (const auto& r : rows) {
    os::HttpClient client;
    auto got = client.send(post(r.url));
    ASSERT_FALSE(got) << r.url;
    EXPECT_EQ(os::http_failure_name(got.error().kind), os::http_failure_name(r.kind)) << r.url << ": " << got.error().detail;
  }
}

TEST(HttpClientFailures, MisbehavingServers) {
  struct Row {
    std::string reply;
    std::string kind;
  };
  // The third reply shows that a redirect's target is held to the same schemes as a first address.
  // The empty reply closes the connection without a byte, which is a network error rather than a
  // bad status line.
  const Row rows[] = {
      {"HELLO THERE\r\n\r\n", "Bad Status"},
      {"HTTP/1.1 200 OK\r\nNo colon in this line\r\nContent-Length: 0\r\n\r\n", "Bad Header"},
      {"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n", "Unknown Scheme"},
      {"", "Network Error"},
  };
  for (const auto& r : rows) {
    RawServer server(r.reply);
    os::HttpClient client;
    auto got = client.send(post(server.url()));
    ASSERT_FALSE(got) << r.reply;
    EXPECT_EQ(os::http_failure_name(got.error().kind), r.kind) << r.reply << ": " << got.error().detail;
  }
}

TEST(HttpClientFailures, ReplyWithACutOffBodyIsAReply) {
  // Promises 100 bytes and delivers 6 before closing. The status has already arrived by then, so
  // send() gives a reply with 201 and no body instead of a failure.
  RawServer server("HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n{\"id\":");
  os::HttpClient client;
  auto got = client.send(post(server.url()));
  ASSERT_TRUE(got) << got.error().detail;
  EXPECT_EQ(got->status, 201);
  EXPECT_FALSE(got->body);
}

TEST(HttpClientFailures, LineBreakInAHeaderIsRefusedUnsent) {
  RawServer server("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
  os::HttpClient client;
  auto req = post(server.url());
  req.headers[0].value = "Bearer t\r\nX-Injected: 1";
  auto got = client.send(req);
  ASSERT_FALSE(got);
  EXPECT_EQ(os::http_failure_name(got.error().kind), "Bad Header");
  // No connection at all, so the header is checked before the client connects; sent as it is, the
  // value would add a header line of its own.
  EXPECT_EQ(server.connections(), 0);
}

// A TLS server on loopback with a certificate of its own making: verification must refuse it.
TEST(HttpClientFailures, UntrustedCertificateIsRefused) {
  TempDir dir;
  const auto key = dir.path() / "key.pem", cert = dir.path() / "cert.pem";
  ASSERT_EQ(std::system(fmt::format("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
                                    "-addext subjectAltName=IP:127.0.0.1 -days 1 -keyout {} -out {} 2>/dev/null",
                                    key.string(), cert.string())
                            .c_str()),
            0);
  // Braces are doubled for fmt::format. Port 0 lets the system choose, and the script prints the
  // chosen port once it is listening.
  const std::string js = fmt::format(
      "const s=require('https').createServer({{key:require('fs').readFileSync('{}'),cert:require('fs')."
      "readFileSync('{}')}},(q,r)=>{{r.writeHead(201);r.end('{{}}')}});"
      "s.listen(0,'127.0.0.1',()=>console.log(s.address().port))",
      key.string(), cert.string());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    execlp("node", "node", "-e", js.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy of the write end must go, or the read loop would wait forever when node dies
  // without printing; with it closed, read() returns 0 and the empty line fails the test.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  ASSERT_FALSE(line.empty());

  os::HttpClient client;
  auto got = client.send(post(fmt::format("https://127.0.0.1:{}/api/zelk", line)));
  // Ends and reaps node before the assertions, which may leave the test early.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_FALSE(got) << "an untrusted certificate was accepted";
  EXPECT_EQ(os::http_failure_name(got.error().kind), "Connection Failed") << got.error().detail;

  // And TLS spoken to a plain HTTP server fails the same way.
  RawServer plain("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false);
  // The plain server was told to answer at once: a TLS greeting holds no blank line to wait for,
  // so with read_first both sides could wait for each other.
  auto mixed = client.send(post(fmt::format("https://127.0.0.1:{}/api/zelk", plain.port())));
  ASSERT_FALSE(mixed);
  EXPECT_EQ(os::http_failure_name(mixed.error().kind), "Connection Failed") << mixed.error().detail;
}

}  // namespace
