#pragma once
#include <string>
#include <string_view>

namespace os {

// The text in lower case by Unicode's full lower-case mapping (UTF-8 in and out).
std::string to_lower_unicode(std::string_view text);

}  // namespace os
