/*
 * Gives each failure kind a fixed text for logs; the returned views point at string literals, so
 * they stay valid for the whole run.
 */
#include "os/http_client.hpp"

namespace os {

std::string_view http_failure_name(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::bad_url: return "Bad URL";
    case HttpFailureKind::unknown_scheme: return "Unknown Scheme";
    case HttpFailureKind::dns_failed: return "Dns Failed";
    case HttpFailureKind::connection_failed: return "Connection Failed";
    case HttpFailureKind::too_many_redirects: return "Too Many Redirects";
    case HttpFailureKind::bad_status: return "Bad Status";
    case HttpFailureKind::bad_header: return "Bad Header";
    case HttpFailureKind::network_error: return "Network Error";
    case HttpFailureKind::error_status: return "Error Status";
  }
  // Reached only by a value outside the enumerators, which then reads as a network error.
  return "Network Error";
}

}  // namespace os
