/*
 * Parses shortcut texts such as "control+shift+q" into modifier bits and a key name in one fixed
 * spelling. parse_accelerator splits the text at each "+", looks up every part but the last as a
 * modifier and the last as a key, and stops at the first part that does not fit. For this example
 * the bits are 1 | 4 = 5 and the key is "Q".
 */
#include "os/hotkey.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace os {

namespace {

// The casts matter: passing a negative char to std::tolower is undefined.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr std::array named_keys = {
    "Space", "Enter", "Escape", "Tab", "Backspace", "Up", "Down", "Left", "Right",
    "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal",
    "NumpadEnter", "NumpadEqual",
};

// The key's name as the table spells it, or nothing for an unknown name.
std::optional<std::string> key_name(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  for (std::string_view k : named_keys)
    if (same_letters(name, k)) return std::string(k);
  if (name.size() == 7 && same_letters(name.substr(0, 6), "Numpad") &&
      std::isdigit(static_cast<unsigned char>(name[6])))
    return fmt::format("Numpad{}", name[6]);
  // Takes F1 to F12. A leading zero is refused, so "F0" and "F01" are unknown, and "F13" fails the
  // range check. With at most two digits std::stoi cannot overflow.
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    auto digits = name.substr(1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        digits[0] != '0') {
      int n = std::stoi(std::string(digits));
      if (n >= 1 && n <= 12) return fmt::format("F{}", n);
    }
  }
  return std::nullopt;
}

std::optional<Modifier> modifier_name(std::string_view name) {
  if (same_letters(name, "Control")) return Modifier::control;
  if (same_letters(name, "Alt")) return Modifier::alt;
  if (same_letters(name, "Shift")) return Modifier::shift;
  if (same_letters(name, "Super")) return Modifier::super;
  return std::nullopt;
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    // Empty pieces are kept, so "", "Control+" and "Control++A" all reach the empty-part error
    // below.
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto part = parts[i];
    if (part.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has an empty part", text));
    if (i + 1 < parts.size()) {
      auto m = modifier_name(part);
      if (!m) return std::unexpected(fmt::format("unknown modifier \"{}\" in the shortcut \"{}\"", part, text));
      // Order and repetition do not matter: "Shift+Shift+A" sets the same bit twice and gives 4.
      out.modifiers |= static_cast<unsigned>(*m);
      continue;
    }
    auto k = key_name(part);
    if (!k) {
      // A modifier in last place, as in "Control+Alt", gets its own message. The numbered
      // placeholders let both messages take the same arguments, and fmt::runtime is needed because
      // the format is chosen while running.
      const char* why = modifier_name(part) ? "the shortcut \"{1}\" has no key besides its modifiers"
                                            : "unknown key \"{0}\" in the shortcut \"{1}\"";
      return std::unexpected(fmt::format(fmt::runtime(why), part, text));
    }
    out.key = std::move(*k);
  }
  return out;
}

}  // namespace os
