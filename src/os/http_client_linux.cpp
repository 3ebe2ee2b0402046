#include "os/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

namespace os {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_line_break(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Clock = std::chrono::steady_clock;

// What the callbacks learn about the reply being received.
struct Transfer {
  std::size_t max_body = 0;
  bool saw_status_line = false;
  long status = 0;
  bool location = false;
  bool final_headers = false;  // the headers of the reply that ends the request are complete
  bool too_long = false;
  std::string body;
  // A streamed body goes to the sink instead; a final status of 400 or more ends the transfer.
  const HttpBodySink* sink = nullptr;
  std::uint64_t received = 0;
  bool stopped = false;
  bool error_status = false;
  // The read limit: the time of the last bytes from the server.
  std::chrono::milliseconds read_limit{0};
  Clock::time_point last_data = Clock::now();
  bool read_timed_out = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_data = Clock::now();
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new reply (after a redirect or an interim reply): forget the previous one.
    t.saw_status_line = true;
    t.location = false;
    t.final_headers = false;
    t.body.clear();
    auto sp = line.find(' ');
    t.status = sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = t.status >= 100 && t.status < 200;
    const bool redirect = t.location && followed_redirect(t.status);
    t.final_headers = !interim && !redirect;
    if (t.final_headers && t.sink && t.status >= 400) {
      t.error_status = true;
      return 0;  // ends the transfer before the body
    }
  } else if (line.size() > 9 && curl_strnequal(line.data(), "location:", 9)) {
    t.location = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.last_data = Clock::now();
  if (!t.final_headers) return n;
  if (t.sink) {
    t.received += n;
    if ((*t.sink)(std::string_view(data, n), t.received)) return n;
    t.stopped = true;
    return 0;
  }
  if (t.body.size() + n > t.max_body) {
    t.too_long = true;
    return 0;  // ends the transfer with a write error
  }
  t.body.append(data, n);
  return n;
}

// Called about once a second also while nothing arrives: enforces the read limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (Clock::now() - t.last_data <= t.read_limit) return 0;
  t.read_timed_out = true;
  return 1;  // aborts the transfer
}

struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    auto* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

// Checks the address before the library sees it, so the two kinds of bad address are told apart.
std::expected<void, HttpFailure> check_url(const std::string& url) {
  // The alert key sends to one address press after press: the last good one is not parsed again.
  static std::mutex known_mutex;
  static std::string known_good;
  {
    std::scoped_lock lock(known_mutex);
    if (!known_good.empty() && known_good == url) return {};
  }
  CURLU* u = curl_url();
  if (!u) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "out of memory"});
  char* scheme = nullptr;
  auto rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  std::expected<void, HttpFailure> out;
  if (rc != CURLUE_OK) {
    out = std::unexpected(HttpFailure{HttpFailureKind::bad_url, curl_url_strerror(rc)});
  } else if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
             (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) {
    out = std::unexpected(HttpFailure{HttpFailureKind::unknown_scheme,
                                      fmt::format("unsupported scheme {}", scheme ? scheme : "")});
  }
  curl_free(scheme);
  curl_url_cleanup(u);
  if (out) {
    std::scoped_lock lock(known_mutex);
    known_good = url;
  }
  return out;
}

HttpFailureKind kind_of(CURLcode rc, CURL* h, const Transfer& t) {
  switch (rc) {
    case CURLE_URL_MALFORMAT: return HttpFailureKind::bad_url;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailureKind::dns_failed;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED: return HttpFailureKind::connection_failed;
    case CURLE_TOO_MANY_REDIRECTS: return HttpFailureKind::too_many_redirects;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      return connected == 0 ? HttpFailureKind::connection_failed : HttpFailureKind::network_error;
    }
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // After a redirect this is the target's scheme; otherwise the reply was not HTTP/1.x.
      long redirects = 0;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
      if (redirects > 0) return HttpFailureKind::unknown_scheme;
      return HttpFailureKind::bad_status;
    }
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
      return t.saw_status_line ? HttpFailureKind::bad_header : HttpFailureKind::bad_status;
    default: return HttpFailureKind::network_error;
  }
}

}  // namespace

struct HttpClient::Impl {
  HttpLimits limits;
  CURL* handle = nullptr;
};

HttpClient::HttpClient(HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  global_init();
  impl_->limits = limits;
  impl_->handle = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (impl_->handle) curl_easy_cleanup(impl_->handle);
}

namespace {
// Runs one request with the transfer's callbacks; the result code and the library's text.
std::expected<std::pair<CURLcode, std::string>, HttpFailure> perform(CURL* h, const HttpLimits& limits,
                                                                     const HttpRequest& request, Transfer& t,
                                                                     long buffer_size) {
  if (!h) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "cannot start the HTTP library"});
  if (auto ok = check_url(request.url); !ok) return std::unexpected(ok.error());

  // A line break in a header would start another header (or a request): refuse it.
  Slist headers;
  for (const auto& hd : request.headers) {
    if (hd.name.empty() || has_line_break(hd.name) || has_line_break(hd.value) ||
        hd.name.find(':') != std::string::npos)
      return std::unexpected(HttpFailure{HttpFailureKind::bad_header, fmt::format("invalid header {}", hd.name)});
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    if (!headers.add(hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value))
      return std::unexpected(HttpFailure{HttpFailureKind::network_error, "out of memory"});
  }
  if (!headers.add("Expect:")) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "out of memory"});

  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_reset(h);
  // A new connection per request: on a reused one that turns out dead, the library would
  // send the request again by itself, and a POST must go out once per attempt.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(limits.max_redirects));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));  // 0: none
  if (limits.read.count() > 0) {
    t.read_limit = limits.read;
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }
  if (buffer_size > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, buffer_size);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  t.last_data = Clock::now();
  const CURLcode rc = curl_easy_perform(h);
  std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);  // the buffer ends with this call
  return std::pair{rc, std::move(detail)};
}
}  // namespace

std::expected<HttpReply, HttpFailure> HttpClient::send(const HttpRequest& request) {
  CURL* h = impl_->handle;
  if (!h) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "cannot start the HTTP library"});
  Transfer t;
  t.max_body = impl_->limits.max_body;
  auto done = perform(h, impl_->limits, request, t, 0);
  if (!done) return std::unexpected(done.error());
  const auto& [rc, detail] = *done;
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpReply{static_cast<std::uint16_t>(status), std::move(t.body)};
  }
  if (t.final_headers) {
    // The reply came; only its body did not arrive whole.
    std::string why = t.too_long ? fmt::format("the body is longer than {} bytes", t.max_body) : detail;
    return HttpReply{static_cast<std::uint16_t>(t.status), std::unexpected(std::move(why))};
  }
  return std::unexpected(HttpFailure{kind_of(rc, h, t), detail});
}

std::expected<HttpStreamEnd, HttpFailure> HttpClient::stream(const HttpRequest& request, const HttpBodySink& sink,
                                                              std::size_t piece_size) {
  CURL* h = impl_->handle;
  if (!h) return std::unexpected(HttpFailure{HttpFailureKind::network_error, "cannot start the HTTP library"});
  Transfer t;
  t.sink = &sink;
  // The library's receive buffer is the read buffer: pieces are at most this long.
  const long buffer = static_cast<long>(std::clamp<std::size_t>(piece_size, 1024, CURL_MAX_READ_SIZE));
  auto done = perform(h, impl_->limits, request, t, buffer);
  if (!done) return std::unexpected(done.error());
  const auto& [rc, detail] = *done;
  if (t.error_status)
    return std::unexpected(HttpFailure{HttpFailureKind::error_status, fmt::format("HTTP status {}", t.status)});
  if (!t.final_headers) {
    if (t.read_timed_out)
      return std::unexpected(HttpFailure{HttpFailureKind::network_error, "no reply within the read time limit"});
    return std::unexpected(HttpFailure{kind_of(rc, h, t), detail});
  }
  HttpStreamEnd end;
  end.status = static_cast<std::uint16_t>(t.status);
  if (t.stopped) {
    end.end = HttpBodyEnd::stopped;
  } else if (rc == CURLE_PARTIAL_FILE) {
    end.end = HttpBodyEnd::cut_short;
    end.detail = detail;
  } else if (t.read_timed_out) {
    end.end = HttpBodyEnd::failed;
    end.detail = fmt::format("no data for {} ms", impl_->limits.read.count());
  } else if (rc != CURLE_OK) {
    end.end = HttpBodyEnd::failed;
    end.detail = detail;
  }
  return end;
}

}  // namespace os
