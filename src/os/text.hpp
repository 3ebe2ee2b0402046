#pragma once
// UTF-8 text helpers shared by the OS layer and the program.
#include <string>
#include <string_view>

namespace os {

// Valid UTF-8 is kept; each invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Removes leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_white_space(std::string_view text);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16_lossy(std::u16string_view units);
// True when every surrogate is paired.
bool is_valid_utf16(std::u16string_view units);

}  // namespace os
