#include "alert_key/state.hpp"

#include <fmt/format.h>

#include "alert_key/log.hpp"
#include "os/text.hpp"

namespace zelk {

std::string clean_server_url(std::string_view raw) {
  auto s = os::trim_unicode_white_space(raw);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

bool valid_server_url(std::string_view cleaned) {
  std::string_view rest;
  if (cleaned.size() >= 8 && cleaned.starts_with("https://")) rest = cleaned.substr(8);
  else if (cleaned.size() >= 7 && cleaned.starts_with("http://")) rest = cleaned.substr(7);
  else return false;
  // The address is the base of the request's address and goes into the log: no control
  // character (a NUL would cut the address short, a line break forge log lines), no
  // query or fragment (the request's path would follow them), and no user information
  // (a password must not reach the log).
  for (char ch : cleaned) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '?' || c == '#') return false;
  }
  const auto host = rest.substr(0, rest.find('/'));
  return host.find('@') == std::string_view::npos;
}

std::expected<void, std::string> alert_set_session(shell::App& app, AlertKeyState& state,
                                                   std::string_view server_url,
                                                   std::string_view token) {
  auto address = clean_server_url(server_url);
  auto cleaned_token = os::trim_unicode_white_space(token);
  if (!valid_server_url(address)) return std::unexpected(std::string("invalid server address"));
  {
    auto slot = state.session.lock();
    if (slot.broken()) return std::unexpected(std::string("lock"));
    if (cleaned_token.empty()) slot->reset();
    else *slot = AlertSession{address, std::string(cleaned_token)};
  }
  if (cleaned_token.empty()) write_alert_log(app, 0, "session cleared (empty token)");
  else write_alert_log(app, 0, fmt::format("session set (server {})", address));
  return {};
}

std::expected<void, std::string> alert_clear_session(shell::App& app, AlertKeyState& state) {
  {
    auto slot = state.session.lock();
    if (slot.broken()) return std::unexpected(std::string("lock"));
    slot->reset();
  }
  write_alert_log(app, 0, "session cleared");
  return {};
}

void alert_page_ack(shell::App& app, std::uint64_t press_id, std::string_view step) {
  if (step == "pressed" || step == "released" || step == "sent")
    write_alert_log(app, press_id, fmt::format("page received: {}", step));
}

std::optional<AlertSession> current_session(AlertKeyState& state) {
  auto slot = state.session.lock();
  if (slot.broken()) return std::nullopt;
  return *slot;
}

}  // namespace zelk
