#pragma once
// The alert request of one press and its two outcome events.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "os/http_client.hpp"
#include "shell/app.hpp"

namespace zelk {

// The outcome of one press; also the payload of "alert-sent".
struct AlertResult {
  std::uint64_t press_id = 0;
  bool ok = false;
  std::optional<std::uint16_t> status;
  std::optional<nlohmann::ordered_json> call;
  std::optional<std::string> error;
  std::optional<std::uint64_t> retry_after;
};
using AlertSentPayload = AlertResult;

// The payload of "alert-feedback".
struct AlertFeedbackPayload {
  std::uint64_t press_id = 0;
  bool ok = false;
  std::optional<std::string> reason;
  std::optional<std::uint64_t> retry_after;
  std::optional<std::uint16_t> status;
};

// Every key is written; an absent value is null.
void to_json(nlohmann::ordered_json& j, const AlertResult& r);
void to_json(nlohmann::ordered_json& j, const AlertFeedbackPayload& p);

inline constexpr std::chrono::milliseconds alert_connect_timeout{3000};
inline constexpr std::chrono::milliseconds alert_request_timeout{5000};
inline constexpr int alert_max_attempts = 3;
inline constexpr std::array<std::chrono::milliseconds, 2> alert_retry_pauses{
    std::chrono::milliseconds(500), std::chrono::milliseconds(1500)};
inline constexpr std::size_t alert_reply_limit = 10 * 1024 * 1024;

// What one reply says: below 400 a success with the parsed call (none when the body is
// not JSON), otherwise a failure with the body's "error" and "retryAfter".
AlertResult alert_result_of_reply(std::uint64_t press, std::uint16_t status,
                                  const std::expected<std::string, std::string>& body);

// "session", "denied", "wait", "network" or "other"; nothing when the press succeeded.
std::optional<std::string> alert_feedback_reason(const AlertResult& result);
AlertFeedbackPayload feedback_of(const AlertResult& result);

// Sends the request of one press, with its retries and log lines, then notifies
// both windows exactly once. Blocks for the whole run (up to about 17 s).
void send_alert(shell::App& app, std::uint64_t press);
void notify_alert_result(shell::App& app, const AlertResult& result);

}  // namespace zelk
