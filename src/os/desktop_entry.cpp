#include "os/desktop_entry.hpp"

#include "os/text.hpp"

namespace os {

std::expected<std::string, std::string> desktop_exec_value(const std::vector<std::string>& argv) {
  std::string value;
  for (const auto& arg : argv) {
    if (!is_valid_utf8(arg)) return std::unexpected("the command line is not valid UTF-8: " + utf8_lossy(arg));
    if (!value.empty()) value += ' ';
    value += '"';
    for (char c : arg) {
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return std::unexpected("the command line holds a control character: " + utf8_lossy(arg));
      switch (c) {
        // Inside quotes: a backslash before these four; as a string value each backslash doubles.
        case '"': value += "\\\\\""; break;
        case '`': value += "\\\\`"; break;
        case '$': value += "\\\\$"; break;
        case '\\': value += "\\\\\\\\"; break;
        case '%': value += "%%"; break;
        case '\t': value += "\\t"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
      }
    }
    value += '"';
  }
  return value;
}

std::map<std::string, std::string, std::less<>> desktop_entry_keys(std::string_view file) {
  std::map<std::string, std::string, std::less<>> keys;
  bool in_main = false;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  while (!file.empty()) {
    auto end = file.find('\n');
    std::string_view line = trim(file.substr(0, end));
    file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    auto eq = line.find('=');
    if (!in_main || eq == std::string_view::npos) continue;
    // The first occurrence of a key counts.
    keys.emplace(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
  }
  return keys;
}

}  // namespace os
