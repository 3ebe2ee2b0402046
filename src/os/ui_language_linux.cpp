#include "os/ui_language.hpp"

#include <cstdlib>

namespace os {

std::string user_interface_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string code;
    for (const char* c = v; *c && *c != '_' && *c != '-' && *c != '.' && *c != '@'; ++c)
      code += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c + 32) : *c;
    return code;
  }
  return {};
}

}  // namespace os
