// The alert request's reply handling, with random statuses and bodies, through to the
// two outcome events as the windows would receive them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert_key/request.hpp"
#include "shell/events.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::uint16_t status = 0;
  std::memcpy(&status, data, 2);
  status = static_cast<std::uint16_t>(100 + status % 500);
  const bool body_read = (data[2] & 1) == 0;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::expected<std::string, std::string> body =
      body_read ? std::expected<std::string, std::string>(text) : std::unexpected(std::string("cut off"));

  const auto result = zelk::alert_result_of_reply(7, status, body);
  if (result.ok != (status < 400) || result.status != status) std::abort();
  if (result.ok && (result.error || result.retry_after)) std::abort();
  if (!result.ok && result.call) std::abort();

  shell::EventHub hub;
  hub.listen("main", "alert-sent", 1);
  hub.listen("overlay", "alert-feedback", 2);
  auto sent = hub.route("main", "alert-sent", nlohmann::ordered_json(result));
  auto fed = hub.route("overlay", "alert-feedback", nlohmann::ordered_json(zelk::feedback_of(result)));
  if (sent.size() != 1 || fed.size() != 1) std::abort();
  // What the page receives reads back as JSON.
  if (nlohmann::json::parse(sent[0].event_json, nullptr, false).is_discarded()) std::abort();
  return 0;
}
