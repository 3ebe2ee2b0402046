#include "alert_request_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include <fmt/format.h>

#include "os/http_client.hpp"

#ifndef ZELK_SOURCE_DIR
#error "ZELK_SOURCE_DIR names the source tree"
#endif

namespace testing_support {

StandInServer::StandInServer(const std::string& files) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const std::string script = std::string(ZELK_SOURCE_DIR) + "/tests/server/server.js";
  pid_ = fork();
  if (pid_ == 0) {
    // The child's standard output becomes the pipe; the original descriptors are then closed, as
    // the duplicate is enough.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (files.empty()) execlp("node", "node", script.c_str(), "--port", "0", static_cast<char*>(nullptr));
    else execlp("node", "node", script.c_str(), "--port", "0", "--files", files.c_str(), static_cast<char*>(nullptr));
    // Reached only when node could not be started. _exit skips the exit handlers and stdio buffers
    // copied from the parent.
    _exit(127);
  }
  // While the parent kept its own write end open, the read loop would never see the end of the
  // pipe if the child died early.
  close(out[1]);
  // The first line is {"port":N}.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  auto j = nlohmann::json::parse(line, nullptr, false);
  // An empty or broken line is discarded by the parser and ends up here. The child is stopped and
  // reaped now because a constructor that throws gets no destructor call.
  if (j.is_discarded() || !j.contains("port")) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the stand-in server did not start: " + line);
  }
  port_ = j["port"].get<std::uint16_t>();
}

StandInServer::~StandInServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string StandInServer::url() const { return fmt::format("http://127.0.0.1:{}", port_); }

nlohmann::json StandInServer::control(const std::string& method, const std::string& path,
                                      const nlohmann::json& body) {
  os::HttpClient client(os::HttpLimits{std::chrono::seconds(3), std::chrono::seconds(60), 0, 64 << 20});
  // A GET is sent without a body, even though the body parameter defaults to an empty object.
  os::HttpRequest req{method, url() + path, {{"Content-Type", "application/json"}},
                      method == "GET" ? std::string() : body.dump()};
  auto reply = client.send(req);
  if (!reply) throw std::runtime_error(fmt::format("control {} {}: {}", method, path, reply.error().detail));
  if (reply->status >= 400 || !reply->body)
    throw std::runtime_error(fmt::format("control {} {}: {} {}", method, path, reply->status, reply->body.value_or("")));
  return nlohmann::json::parse(*reply->body);
}

std::string StandInServer::token(const std::string& member) {
  return control("POST", "/__test/sessions", {{"member", member}})["token"].get<std::string>();
}

void StandInServer::script(const std::string& path, const nlohmann::json& replies) {
  control("POST", "/__test/script", {{"path", path}, {"replies", replies}});
}

nlohmann::json StandInServer::requests(const std::string& path, int count, int timeout_ms) {
  return control("GET", fmt::format("/__test/requests?path={}&count={}&timeoutMs={}", path, count, timeout_ms));
}

std::uint16_t closed_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is zero, so the system picks a free one and getsockname reads it back.
  // The socket never listens, and closing it gives the port up again.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace testing_support
