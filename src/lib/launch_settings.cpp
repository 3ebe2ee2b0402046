#include "lib/launch_settings.hpp"

#include "os/files.hpp"
#include "os/text.hpp"

namespace zelk {

namespace {
constexpr std::size_t max_depth = 128;
constexpr std::string_view key = "start_minimized";

// Accepts {"start_minimized": bool, ...other keys} with the key exactly once, or [bool].
class StrictReader : public nlohmann::json::json_sax_t {
 public:
  std::optional<bool> result() const {
    if (failed_ || !done_) return std::nullopt;
    if (top_ == Top::object && seen_ == 1) return value_;
    if (top_ == Top::array && elements_ == 1 && array_ok_) return value_;
    return std::nullopt;
  }

  bool null() override { return scalar(std::nullopt); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t) override { return scalar(std::nullopt); }
  bool number_unsigned(number_unsigned_t) override { return scalar(std::nullopt); }
  bool number_float(number_float_t, const string_t&) override { return scalar(std::nullopt); }
  bool string(string_t&) override { return scalar(std::nullopt); }
  bool binary(binary_t&) override { return fail(); }

  bool start_object(std::size_t) override { return open(Top::object); }
  bool key(string_t& k) override {
    if (depth_ == 1) pending_key_ = (k == zelk::key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Top::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return fail();
  }

 private:
  enum class Top { none, object, array };

  bool fail() {
    failed_ = true;
    return false;
  }
  bool open(Top kind) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (!member_value(std::nullopt)) {
      return false;
    }
    if (++depth_ > max_depth) return fail();
    return true;
  }
  bool close() {
    if (--depth_ == 0) done_ = true;
    return true;
  }
  bool scalar(std::optional<bool> v) {
    if (depth_ == 0) return fail();  // a bare value is not the record
    return member_value(v);
  }
  // A value directly inside the top-level object or array.
  bool member_value(std::optional<bool> v) {
    if (depth_ != 1) return true;
    if (top_ == Top::object) {
      if (!pending_key_) return true;
      pending_key_ = false;
      if (!v || ++seen_ > 1) return fail();
      value_ = *v;
      return true;
    }
    if (++elements_ > 1) return fail();
    array_ok_ = v.has_value();
    if (!v) return fail();
    value_ = *v;
    return true;
  }

  Top top_ = Top::none;
  std::size_t depth_ = 0;
  bool pending_key_ = false;
  int seen_ = 0;
  int elements_ = 0;
  bool array_ok_ = false;
  bool value_ = false;
  bool failed_ = false;
  bool done_ = false;
};
}  // namespace

std::optional<bool> parse_launch_settings(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the file format allows only white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!os::is_valid_utf8(text)) return std::nullopt;
  StrictReader reader;
  try {
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true))
      return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return reader.result();
}

std::optional<std::filesystem::path> launch_settings_path(const shell::App& app) {
  auto dir = app.path().app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "launch.json";
}

bool read_start_minimized(const shell::App& app) {
  auto path = launch_settings_path(app);
  if (!path) return false;
  // Start-up reads this: whatever stands at the path must not make it wait or fill memory.
  auto text = os::read_regular_file(*path, launch_settings_max_bytes);
  if (!text) return false;
  return parse_launch_settings(*text).value_or(false);
}

std::expected<void, std::string> set_start_minimized(const shell::App& app, bool value) {
  auto path = launch_settings_path(app);
  if (!path) return std::unexpected(std::string("cannot locate the app config folder"));
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::string text;
  try {
    text = nlohmann::ordered_json(LaunchSettings{value}).dump();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return os::write_file_replacing(*path, text);
}

}  // namespace zelk
