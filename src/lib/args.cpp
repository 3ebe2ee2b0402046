#include "lib/args.hpp"

namespace zelk {

namespace {
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("the boolean {}", v.dump());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return fmt::format("the integer {}", v.dump());
    case nlohmann::json::value_t::number_float: return fmt::format("the number {}", v.dump());
    case nlohmann::json::value_t::string: return fmt::format("the string {}", v.dump());
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

// The value under key, or the missing-key error.
std::expected<const nlohmann::json*, std::string> find(const shell::Invoke& call, std::string_view key) {
  if (call.args.is_object()) {
    if (auto it = call.args.find(key); it != call.args.end()) return &*it;
  }
  return std::unexpected(arg_error(
      key, call.command, fmt::format("command {} missing required key {}", call.command, key)));
}

std::string mismatch(const shell::Invoke& call, std::string_view key, const nlohmann::json& v,
                     std::string_view expected) {
  return arg_error(key, call.command, fmt::format("expected {}, found {}", expected, describe(v)));
}
}  // namespace

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<bool, std::string> take_bool(const shell::Invoke& call, std::string_view key) {
  auto v = find(call, key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_boolean()) return std::unexpected(mismatch(call, key, **v, "a boolean"));
  return (*v)->get<bool>();
}

std::expected<std::uint64_t, std::string> take_u64(const shell::Invoke& call, std::string_view key) {
  auto v = find(call, key);
  if (!v) return std::unexpected(v.error());
  const auto& j = **v;
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(j.get<std::int64_t>());
  return std::unexpected(mismatch(call, key, j, "a non-negative whole number of at most 64 bits"));
}

std::expected<std::string, std::string> take_text(const shell::Invoke& call, std::string_view key) {
  auto v = find(call, key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return std::unexpected(mismatch(call, key, **v, "a string"));
  return (*v)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> take_optional_text(const shell::Invoke& call,
                                                                          std::string_view key) {
  if (!call.args.is_object()) return std::nullopt;
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(mismatch(call, key, *it, "a string or null"));
  return it->get<std::string>();
}

std::expected<std::optional<std::vector<shell::Rect>>, std::string> take_optional_rects(
    const shell::Invoke& call, std::string_view key) {
  if (!call.args.is_object()) return std::nullopt;
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) return std::nullopt;
  const auto expected = fmt::format("an array of at most {} rectangles {{x, y, width, height}}", max_rects);
  if (!it->is_array() || it->size() > max_rects) return std::unexpected(mismatch(call, key, *it, expected));
  // Coordinates stay far inside int, so a rectangle's far edge cannot overflow.
  constexpr std::int64_t limit = 1 << 20;
  std::vector<shell::Rect> rects;
  for (const auto& entry : *it) {
    int v[4] = {};
    int n = 0;
    for (const char* name : {"x", "y", "width", "height"}) {
      auto field = entry.is_object() ? entry.find(name) : entry.end();
      const bool whole = entry.is_object() && field != entry.end() && field->is_number_integer();
      const std::int64_t value = whole ? field->get<std::int64_t>() : 0;
      const std::int64_t low = n < 2 ? -limit : 0;
      if (!whole || value < low || value > limit) {
        return std::unexpected(arg_error(
            key, call.command,
            fmt::format("expected {}, found {} in entry {}", expected,
                        entry.is_object() && field != entry.end() ? describe(*field) + " as " + name
                                                                   : fmt::format("no whole number {}", name),
                        rects.size())));
      }
      v[n++] = static_cast<int>(value);
    }
    rects.push_back({v[0], v[1], v[2], v[3]});
  }
  return rects;
}

}  // namespace zelk
