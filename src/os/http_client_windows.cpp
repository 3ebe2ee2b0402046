/*
 * Sends HTTP(S) requests through WinHTTP's blocking calls, either collecting the body in memory or
 * passing it to a sink. Both ways share one session, made in the constructor, and go through
 * open_request(), set_timeouts(), the send, a status query and a read loop. Trouble before the
 * status is known becomes a failure; later trouble is reported inside the reply or the stream's
 * end. A Watchdog may close the request handle from its own thread, so the local timed_out() has
 * to run before the request's Handle is destroyed: it joins that thread and clears a handle
 * already closed.
 */
#include "os/http_client.hpp"

#include <windows.h>

#include "os/windows_text.hpp"
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

using win::widen;

bool has_line_break(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // end before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Sole owner of a WinHTTP handle. A move empties the source, so the handle is closed once; code
// that learns of a close made elsewhere must set h to null itself.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET x) : h(x) {}
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// Sorts a WinHTTP error code into a failure kind and keeps the number in the detail. Codes not
// listed, a time-out among them, stay network_error; certificate and TLS errors count as
// connection_failed.
HttpFailure failure(DWORD code) {
  HttpFailureKind kind = HttpFailureKind::network_error;
  switch (code) {
    case ERROR_WINHTTP_INVALID_URL: kind = HttpFailureKind::bad_url; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: kind = HttpFailureKind::unknown_scheme; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: kind = HttpFailureKind::dns_failed; break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: kind = HttpFailureKind::connection_failed; break;
    case ERROR_WINHTTP_REDIRECT_FAILED: kind = HttpFailureKind::too_many_redirects; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: kind = HttpFailureKind::bad_status; break;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
    case ERROR_WINHTTP_INVALID_HEADER: kind = HttpFailureKind::bad_header; break;
    default: break;
  }
  return {kind, fmt::format("WinHTTP error {}", code)};
}

// Ends a request at its deadline by closing its handle from another thread, which makes
// the blocked call return: the per-operation time-outs alone do not bound a whole attempt.
class Watchdog {
 public:
  Watchdog(HINTERNET request, Clock::time_point deadline)
      : thread_([this, request, deadline] {
          std::unique_lock lock(mutex_);
          // The predicate absorbs spurious wake-ups and a stop() that came before the wait began.
          // The result is false only if the deadline passed with done_ still unset, and just then
          // is the handle closed.
          if (!wake_.wait_until(lock, deadline, [this] { return done_; })) {
            fired_ = true;
            WinHttpCloseHandle(request);
          }
        }) {}
  // Joins before the members go away; destroying a thread that is still joinable would end the
  // program.
  ~Watchdog() { stop(); }
  // Stops the watch; true when it had already closed the handle.
  bool stop() {
    {
      std::scoped_lock lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    // After the join fired_ can no longer change, so the answer is final. A second call finds
    // nothing to join and returns the same answer.
    if (thread_.joinable()) thread_.join();
    return fired_;
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  // Declared last: members are initialised in this order, and the thread uses the mutex, the
  // condition and both flags as soon as it starts.
  std::thread thread_;
};

}  // namespace

struct HttpClient::Impl {
  HttpLimits limits;
  Handle session;
};

HttpClient::HttpClient(HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  // A failed open leaves the handle null; send() and stream() check for that before anything else.
  impl_->session.h = WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
  if (HINTERNET s = impl_->session.h) {
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // The option is refused as a whole when the system does not know one of its flags, hence the
    // second try with TLS 1.2 alone.
    if (!WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // systems without TLS 1.3 in WinHTTP
      WinHttpSetOption(s, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    DWORD redirects = limits.max_redirects;
    // Set on the session, so the requests opened from it inherit the limit.
    WinHttpSetOption(s, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  }
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
HttpClient::~HttpClient() = default;

namespace {
// A request opened on a connection of its own, its headers added, not yet sent.
struct Opened {
  // The order matters: members are destroyed in reverse, so the request is closed before the
  // connection it belongs to.
  Handle connection;
  Handle req;
};

// Checks the address and headers before opening any handle, so a malformed request fails without
// touching the network.
std::expected<Opened, HttpFailure> open_request(HINTERNET session, const HttpRequest& request) {
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `url` and a length instead of a
  // copy. The parts are therefore not NUL-terminated and are copied by length below, while `url`
  // is still alive.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    const DWORD code = GetLastError();
    // Text without a scheme at all is no address, rather than one of an unknown kind.
    if (request.url.find("://") == std::string::npos) return std::unexpected(failure(ERROR_WINHTTP_INVALID_URL));
    return std::unexpected(failure(code));
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(failure(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  std::wstring headers;
  for (const auto& hd : request.headers) {
    // The headers are joined into one block split at line breaks, so a break inside a name or
    // value would start another header. A colon in a name would move the split: name "A:B" with
    // value "c" would read as header A with value "B: c".
    if (hd.name.empty() || has_line_break(hd.name) || has_line_break(hd.value) ||
        hd.name.find(':') != std::string::npos)
      return std::unexpected(HttpFailure{HttpFailureKind::bad_header, fmt::format("invalid header {}", hd.name)});
    headers += widen(hd.name) + L": " + widen(hd.value) + L"\r\n";
  }

  Handle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!connection.h) return std::unexpected(failure(GetLastError()));
  Handle req(WinHttpOpenRequest(connection.h, widen(request.method).c_str(), path.c_str(), nullptr,
                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!req.h) return std::unexpected(failure(GetLastError()));

  // One connection per request, so that a request is never sent twice behind our back.
  DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
  if (!headers.empty() &&
      !WinHttpAddRequestHeaders(req.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return std::unexpected(failure(GetLastError()));
  return Opened{std::move(connection), std::move(req)};
}

// Time-outs of each step (0: none); the wait for the reply's headers is set apart.
void set_timeouts(HINTERNET req, std::chrono::milliseconds connect, std::chrono::milliseconds each) {
  const int step = static_cast<int>(each.count());
  // The arguments are resolve, connect, send and receive. With the default limits send() passes
  // 3000 and 5000, giving 5000, 3000, 5000 and 5000 ms; together they can far exceed 5000, which
  // is why a watchdog is needed too.
  WinHttpSetTimeouts(req, step, static_cast<int>(connect.count()), step, step);
  DWORD headers_wait = static_cast<DWORD>(step);
  WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_wait, sizeof headers_wait);
}
}  // namespace

std::expected<HttpReply, HttpFailure> HttpClient::send(const HttpRequest& request) {
  const auto& limits = impl_->limits;
  const auto deadline = Clock::now() + limits.total;
  if (!impl_->session.h) return std::unexpected(failure(GetLastError()));
  auto opened = open_request(impl_->session.h, request);
  if (!opened) return std::unexpected(opened.error());
  Handle& req = opened->req;
  set_timeouts(req.h, limits.connect, limits.total);

  const auto size = static_cast<DWORD>(request.body.size());
  // The API takes a non-const pointer, hence the cast. The call blocks, so the caller's body
  // outlives its use.
  void* body = size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
  // A little past the deadline: the time-outs above normally end a stalled attempt first.
  Watchdog watchdog(req.h, deadline + std::chrono::milliseconds(250));
  // Each return below calls this first. If the watchdog closed the handle, h must become null, or
  // Handle would close it a second time.
  auto timed_out = [&] {
    if (!watchdog.stop()) return false;
    req.h = nullptr;  // closed by the watchdog
    return true;
  };
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, size, 0) ||
      !WinHttpReceiveResponse(req.h, nullptr)) {
    // Read before timed_out(), whose thread calls could overwrite the last error.
    const DWORD code = GetLastError();
    if (timed_out()) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "timed out"});
    return std::unexpected(failure(code));
  }

  DWORD status = 0, len = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &len, WINHTTP_NO_HEADER_INDEX)) {
    // Called for its effect on the handle; the result does not change the failure.
    timed_out();
    return std::unexpected(failure(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
  }

  HttpReply reply{static_cast<std::uint16_t>(status), std::string()};
  std::string text;
  std::string problem;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req.h, &available)) {
      problem = failure(GetLastError()).detail;
      break;
    }
    if (available == 0) break;
    // Tested before the buffer grows. A body of exactly max_body passes: with a limit of 10 and 8
    // bytes held, 2 more fit and 3 do not.
    if (text.size() + available > limits.max_body) {
      problem = fmt::format("the body is longer than {} bytes", limits.max_body);
      break;
    }
    const std::size_t at = text.size();
    text.resize(at + available);
    DWORD got = 0;
    if (!WinHttpReadData(req.h, text.data() + at, available, &got)) {
      problem = failure(GetLastError()).detail;
      break;
    }
    // A read may deliver less than was announced as available; the unused tail is cut off so the
    // next piece follows directly.
    text.resize(at + got);
  }
  // Replaces whatever error the closed handle caused in the loop, and also turns a body that
  // seemed whole into an error.
  if (timed_out()) problem = "the reply took too long";
  if (problem.empty()) reply.body = std::move(text);
  else reply.body = std::unexpected(std::move(problem));
  return reply;
}

std::expected<HttpStreamEnd, HttpFailure> HttpClient::stream(const HttpRequest& request, const HttpBodySink& sink,
                                                              std::size_t piece_size) {
  const auto& limits = impl_->limits;
  if (!impl_->session.h) return std::unexpected(failure(GetLastError()));
  auto opened = open_request(impl_->session.h, request);
  if (!opened) return std::unexpected(opened.error());
  Handle& req = opened->req;
  // Each wait for data is limited by the read limit; the whole transfer by nothing, or by
  // `total` through a watchdog when one is set.
  set_timeouts(req.h, limits.connect, limits.read);
  // Stays empty when `total` is 0; timed_out() then answers false and the request's own Handle
  // does the closing.
  std::optional<Watchdog> watchdog;
  if (limits.total.count() > 0) watchdog.emplace(req.h, Clock::now() + limits.total + std::chrono::milliseconds(250));
  auto timed_out = [&] {
    if (!watchdog || !watchdog->stop()) return false;
    req.h = nullptr;  // closed by the watchdog
    return true;
  };

  const auto size = static_cast<DWORD>(request.body.size());
  void* body = size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, size, size, 0) ||
      !WinHttpReceiveResponse(req.h, nullptr)) {
    const DWORD code = GetLastError();
    if (timed_out()) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "timed out"});
    if (code == ERROR_WINHTTP_TIMEOUT)
      return std::unexpected(HttpFailure{HttpFailureKind::network_error, fmt::format("timed out (WinHTTP error {})", code)});
    return std::unexpected(failure(code));
  }
  DWORD status = 0, len = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &len, WINHTTP_NO_HEADER_INDEX)) {
    timed_out();
    return std::unexpected(failure(ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
  }
  // Decided before the read loop, so the sink never sees an error page.
  if (status >= 400) {
    timed_out();
    return std::unexpected(HttpFailure{HttpFailureKind::error_status, fmt::format("HTTP status {}", status)});
  }
  // The announced length, to tell a connection closed early from another read failure.
  std::optional<std::uint64_t> announced;
  wchar_t length_text[32] = {};
  // Counted in bytes, not characters, as WinHttpQueryHeaders expects. Without the header the query
  // fails and `announced` stays empty, so cut_short cannot be reported.
  DWORD length_size = sizeof length_text;
  if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &length_size,
                          WINHTTP_NO_HEADER_INDEX))
    announced = std::wcstoull(length_text, nullptr, 10);

  HttpStreamEnd end;
  end.status = static_cast<std::uint16_t>(status);
  // At least one byte: with an empty buffer `want` would be 0 and the loop would take that for the
  // end of the body. The buffer is reused, so a piece is valid only during the sink's call.
  std::string piece(std::max<std::size_t>(piece_size, 1), '\0');
  std::uint64_t received = 0;
  for (;;) {
    // Waits for data (within the read limit), then takes what has come, up to a piece.
    DWORD available = 0;
    const bool waited = WinHttpQueryDataAvailable(req.h, &available) != 0;
    // With a piece size of 4096 and 10000 bytes available, successive rounds can take 4096, 4096
    // and 1808. The fixed cap keeps the value within a DWORD.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>({piece.size(), available, 0x40000000u}));
    DWORD got = 0;
    if (!waited || (want > 0 && !WinHttpReadData(req.h, piece.data(), want, &got))) {
      const DWORD code = GetLastError();
      const bool short_of_length = announced && received < *announced;
      // Needs both signs: fewer bytes than announced and a connection error. A time-out halfway
      // through the body is therefore `failed`.
      end.end = short_of_length && code == ERROR_WINHTTP_CONNECTION_ERROR ? HttpBodyEnd::cut_short : HttpBodyEnd::failed;
      end.detail = code == ERROR_WINHTTP_TIMEOUT ? fmt::format("no data for {} ms", limits.read.count())
                                                 : failure(code).detail;
      break;
    }
    if (got == 0) {
      // WinHTTP may also end quietly at a connection closed before the announced length.
      if (announced && received < *announced) {
        end.end = HttpBodyEnd::cut_short;
        end.detail = fmt::format("the connection closed after {} of {} bytes", received, *announced);
      }
      break;
    }
    // Added before the call, since the sink is promised a count that includes the current piece.
    received += got;
    if (!sink(std::string_view(piece.data(), got), received)) {
      end.end = HttpBodyEnd::stopped;
      break;
    }
  }
  // Overrides any end set in the loop, `stopped` included, because the watchdog keeps running
  // while the sink works.
  if (timed_out()) {
    end.end = HttpBodyEnd::failed;
    end.detail = "the reply took too long";
  }
  return end;
}

}  // namespace os
