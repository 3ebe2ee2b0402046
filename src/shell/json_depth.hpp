#pragma once
// Reading JSON that comes from outside (pages, servers, files) with a nesting limit:
// copying, comparing and writing a parsed value recurse once per level, so a deeply
// nested text would overflow the stack of whoever handles it later.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

inline constexpr std::size_t json_max_depth = 64;

namespace detail {
// Checks the nesting of a JSON text without building it; stops at the first level too many.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCheck(std::size_t max_depth) : max_(max_depth) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth_ <= max_; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_ <= max_; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  std::size_t max_;
  std::size_t depth_ = 0;
};
}  // namespace detail

// True when the text is one JSON value nested at most `max_depth` arrays and objects deep.
inline bool json_within_depth(std::string_view text, std::size_t max_depth = json_max_depth) {
  detail::DepthCheck check(max_depth);
  try {
    return nlohmann::json::sax_parse(text, &check, nlohmann::json::input_format_t::json, true);
  } catch (...) {
    return false;
  }
}

// The parsed value, or a discarded one (is_discarded()) for a text that is not JSON or
// is nested deeper than `max_depth`.
template <class Json = nlohmann::json>
Json parse_json_limited(std::string_view text, std::size_t max_depth = json_max_depth) {
  if (!json_within_depth(text, max_depth)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace shell
