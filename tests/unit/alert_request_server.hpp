#pragma once
// The stand-in organisation server as a child process on loopback, and its control API.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace testing_support {

class StandInServer {
 public:
  // Starts node; throws when it does not come up. `files`: a folder served under /files/.
  explicit StandInServer(const std::string& files = {});
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:N"

  // One control call; throws on a failure or a status of 400 or more.
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nlohmann::json::object());
  // A fresh session token of a seeded member.
  std::string token(const std::string& member = "m-ana");
  // Queues replies for the next requests to `path` (any method).
  void script(const std::string& path, const nlohmann::json& replies);
  // The requests logged for `path`, waiting until there are `count` of them.
  nlohmann::json requests(const std::string& path, int count, int timeout_ms = 20000);

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on: connections to it are refused.
std::uint16_t closed_port();

}  // namespace testing_support
