#include "alert_key/request.hpp"

#include <thread>

#include <fmt/format.h>

#include "alert_key/log.hpp"
#include "alert_key/state.hpp"
#include "shell/json_depth.hpp"
#include "zelk/contract.hpp"

namespace zelk {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

bool retried_status(std::uint16_t s) { return s == 502 || s == 503 || s == 504; }

// "error" when it is a JSON string, "retryAfter" when it is a non-negative whole number.
void read_error_body(const std::expected<std::string, std::string>& body, AlertResult& out) {
  if (!body) return;
  auto v = shell::parse_json_limited(*body);
  if (v.is_discarded() || !v.is_object()) return;
  if (auto e = v.find("error"); e != v.end() && e->is_string()) out.error = e->get<std::string>();
  if (auto r = v.find("retryAfter"); r != v.end()) {
    if (r->is_number_unsigned()) out.retry_after = r->get<std::uint64_t>();
    else if (r->is_number_integer() && r->get<std::int64_t>() >= 0)
      out.retry_after = static_cast<std::uint64_t>(r->get<std::int64_t>());
  }
}

AlertResult run_attempts(shell::App& app, std::uint64_t press, const AlertSession& session) {
  os::HttpClient client(os::HttpLimits{alert_connect_timeout, alert_request_timeout, 5, alert_reply_limit});
  const os::HttpRequest request{
      "POST",
      session.server_url + "/api/zelk",
      {{"Authorization", "Bearer " + session.token}, {"Content-Type", "application/json"}},
      ""};

  for (int n = 1;; ++n) {
    write_alert_log_soon(app, press, fmt::format("request sent (attempt {}/{})", n, alert_max_attempts));
    auto reply = client.send(request);
    const bool last = n >= alert_max_attempts;

    if (!reply) {
      const auto kind = os::http_failure_name(reply.error().kind);
      if (last) {
        write_alert_log(app, press, fmt::format("network error ({}), gave up after {} attempts", kind, n));
        return AlertResult{press, false, std::nullopt, std::nullopt, "network", std::nullopt};
      }
      write_alert_log(app, press, fmt::format("network error ({}), retrying", kind));
      std::this_thread::sleep_for(alert_retry_pauses[static_cast<std::size_t>(n - 1)]);
      continue;
    }

    const std::uint16_t s = reply->status;
    AlertResult result = alert_result_of_reply(press, s, reply->body);
    if (s < 400) {
      write_alert_log(app, press, s == 201 ? fmt::format("response {} (alert sent)", s)
                                           : fmt::format("response {} (alert already open)", s));
      return result;
    }
    if (retried_status(s) && !last) {
      write_alert_log(app, press, fmt::format("response {} (server unreachable), retrying", s));
      std::this_thread::sleep_for(alert_retry_pauses[static_cast<std::size_t>(n - 1)]);
      continue;
    }
    write_alert_log(app, press, fmt::format("response {}, not retried", s));
    return result;
  }
}

}  // namespace

AlertResult alert_result_of_reply(std::uint64_t press, std::uint16_t status,
                                  const std::expected<std::string, std::string>& body) {
  AlertResult result{press, status < 400, status, std::nullopt, std::nullopt, std::nullopt};
  if (status < 400) {
    if (body) {
      // Deeper than the limit reads as a body that is not JSON.
      auto v = shell::parse_json_limited<nlohmann::ordered_json>(*body);
      if (!v.is_discarded()) result.call = std::move(v);
    }
  } else {
    read_error_body(body, result);
  }
  return result;
}

void to_json(nlohmann::ordered_json& j, const AlertResult& r) {
  j = nlohmann::ordered_json::object();
  j["press_id"] = r.press_id;
  j["ok"] = r.ok;
  j["status"] = or_null(r.status);
  j["call"] = r.call ? *r.call : nlohmann::ordered_json(nullptr);
  j["error"] = or_null(r.error);
  j["retry_after"] = or_null(r.retry_after);
}

void to_json(nlohmann::ordered_json& j, const AlertFeedbackPayload& p) {
  j = nlohmann::ordered_json::object();
  j["press_id"] = p.press_id;
  j["ok"] = p.ok;
  j["reason"] = or_null(p.reason);
  j["retry_after"] = or_null(p.retry_after);
  j["status"] = or_null(p.status);
}

std::optional<std::string> alert_feedback_reason(const AlertResult& r) {
  if (r.ok) return std::nullopt;
  if (r.status) {
    switch (*r.status) {
      case 401: return "session";
      case 403: return "denied";
      case 429: return "wait";
      case 502:
      case 503:
      case 504: return "network";
      default: return "other";
    }
  }
  return r.error == "no_session" ? "session" : "network";
}

AlertFeedbackPayload feedback_of(const AlertResult& r) {
  return {r.press_id, r.ok, alert_feedback_reason(r), r.retry_after, r.status};
}

void notify_alert_result(shell::App& app, const AlertResult& result) {
  const auto press = result.press_id;
  auto sent = app.emit_to(contract::window::main, contract::event::alert_sent, nlohmann::ordered_json(result));
  write_alert_log(app, press, sent ? "page notified: result" : "page notify FAILED: result");
  auto fed = app.emit_to(contract::window::overlay, contract::event::alert_feedback, nlohmann::ordered_json(feedback_of(result)));
  write_alert_log(app, press, fed ? "overlay notified: result" : "overlay notify FAILED: result");
}

void send_alert(shell::App& app, std::uint64_t press) {
  AlertResult result{press, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  std::optional<AlertSession> session;
  if (auto* state = app.state<AlertKeyState>()) session = current_session(*state);
  if (!session) {
    write_alert_log(app, press, "NOT sent: no session (not signed in yet)");
    result.error = "no_session";
  } else {
    try {
      result = run_attempts(app, press, *session);
    } catch (const std::exception&) {
      // Out of memory or the like: the press still gets its outcome.
      result = AlertResult{press, false, std::nullopt, std::nullopt, "network", std::nullopt};
    }
    // The copy of the token goes with the session copy at the end of this scope.
  }
  notify_alert_result(app, result);
}

}  // namespace zelk
