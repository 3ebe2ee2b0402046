#pragma once
// A blocking HTTP(S) client. One client serves one conversation with a server (the
// attempts of one request, say); each request goes out once, on a connection of its own.
// Certificates are verified against the system's roots; TLS 1.2 at least.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

struct HttpLimits {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds total{5000};  // a whole request: connect, send, the whole reply; 0: none
  unsigned max_redirects = 5;
  std::size_t max_body = 10 * 1024 * 1024;  // a longer body is a read failure (not for streams)
  // The longest wait for data once connected (reply headers or body); 0: none beyond `total`.
  std::chrono::milliseconds read{0};
};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;  // sent as is, also when empty for a POST
};

struct HttpReply {
  std::uint16_t status = 0;
  // The body, or why it could not be read whole (too long, cut off, timed out).
  std::expected<std::string, std::string> body;
};

// Why a request got no reply at all.
enum class HttpFailureKind {
  bad_url,
  unknown_scheme,
  dns_failed,
  connection_failed,
  too_many_redirects,
  bad_status,
  bad_header,
  network_error,
  error_status,  // a streamed reply of status 400 or above
};

// The short name used in logs: "Bad URL", "Unknown Scheme", "Dns Failed", ...
std::string_view http_failure_name(HttpFailureKind kind);

struct HttpFailure {
  HttpFailureKind kind;
  std::string detail;  // the library's text, for diagnostics
};

// Takes a streamed body piece by piece: the piece and the number of body bytes received so
// far, this piece included. Answering false stops the transfer.
using HttpBodySink = std::function<bool(std::string_view piece, std::uint64_t received)>;

// How a streamed body ended.
enum class HttpBodyEnd {
  complete,   // all of it (up to the announced length, when there is one)
  cut_short,  // the server closed the connection before the announced length
  stopped,    // the sink answered false
  failed,     // a read failure: time-out, reset, bad encoding
};

struct HttpStreamEnd {
  std::uint16_t status = 0;
  HttpBodyEnd end = HttpBodyEnd::complete;
  std::string detail;  // the library's text for cut_short and failed
};

class HttpClient {
 public:
  explicit HttpClient(HttpLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A reply of any status (its body read within the limits), or a failure without one.
  std::expected<HttpReply, HttpFailure> send(const HttpRequest& request);

  // Sends the request and hands the final reply's body to `sink` as it arrives, in pieces of
  // at most `piece_size` bytes; `max_body` does not apply. A reply with a status of 400 or
  // above is a failure (error_status) whose body is not read.
  std::expected<HttpStreamEnd, HttpFailure> stream(const HttpRequest& request, const HttpBodySink& sink,
                                                   std::size_t piece_size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os
