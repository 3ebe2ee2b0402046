#pragma once
// Taking a command's arguments from the page's JSON object, by key and kind.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "shell/app.hpp"
#include "shell/invoke.hpp"

namespace zelk {

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason);

std::expected<bool, std::string> take_bool(const shell::Invoke& call, std::string_view key);
std::expected<std::uint64_t, std::string> take_u64(const shell::Invoke& call, std::string_view key);
std::expected<std::string, std::string> take_text(const shell::Invoke& call, std::string_view key);
// Absent and null both mean absent.
std::expected<std::optional<std::string>, std::string> take_optional_text(const shell::Invoke& call,
                                                                          std::string_view key);

// An optional array of at most max_rects objects {x, y, width, height}, whole numbers
// (width and height not negative). Absent and null both mean absent.
inline constexpr std::size_t max_rects = 64;
std::expected<std::optional<std::vector<shell::Rect>>, std::string> take_optional_rects(
    const shell::Invoke& call, std::string_view key);

template <class T>
std::expected<T*, std::string> take_state(const shell::Invoke& call) {
  if (T* s = call.app ? call.app->state<T>() : nullptr) return s;
  return std::unexpected(arg_error("state", call.command, "the state is not managed"));
}

}  // namespace zelk
