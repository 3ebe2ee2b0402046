#include "os/ui_language.hpp"

#include <windows.h>

namespace os {

std::string user_interface_language() {
  // Only the primary language counts (the low 10 bits).
  LANGID primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  LCID locale = MAKELCID(MAKELANGID(primary, SUBLANG_DEFAULT), SORT_DEFAULT);
  wchar_t code[16] = {};
  if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code, 16) <= 0) return {};
  std::string out;
  for (const wchar_t* c = code; *c; ++c)
    out += *c < 0x80 ? static_cast<char>(*c >= L'A' && *c <= L'Z' ? *c + 32 : *c) : '?';
  return out;
}

}  // namespace os
