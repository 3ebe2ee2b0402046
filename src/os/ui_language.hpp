#pragma once
// The language of the user's interface.
#include <string>

namespace os {

// Its primary language as a lower-case ISO 639 code: "de" for German (Switzerland), "pt"
// for Portuguese (Brazil); empty when unknown. Windows: GetUserDefaultUILanguage; Linux:
// the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string user_interface_language();

}  // namespace os
