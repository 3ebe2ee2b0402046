#include "os/package_identity.hpp"

#include <windows.h>

// kernel32 exports it since Windows 8; the mingw-w64 headers do not declare it.
extern "C" __declspec(dllimport) LONG WINAPI GetCurrentPackageFamilyName(UINT32* length, PWSTR name);

namespace os {

std::optional<std::u16string> package_family_name() {
  constexpr UINT32 capacity = 256;
  wchar_t name[capacity];
  UINT32 length = capacity;
  if (GetCurrentPackageFamilyName(&length, name) != ERROR_SUCCESS) return std::nullopt;
  // The length counts the terminating NUL.
  UINT32 n = length == 0 ? 0 : length - 1;
  if (n > capacity) n = capacity;
  return std::u16string(reinterpret_cast<const char16_t*>(name), n);
}

}  // namespace os
