#include "os/registry.hpp"

#include <windows.h>

#include "os/text.hpp"
#include "os/windows_text.hpp"

namespace os {

namespace {
HKEY root_key(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}
}  // namespace

std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view subkey,
                                                std::string_view value) {
  constexpr DWORD units = 512;
  std::wstring key = win::widen(subkey);
  std::wstring name = win::widen(value);
  wchar_t buffer[units];
  DWORD bytes = sizeof buffer;
  // Without RRF_NOEXPAND a REG_EXPAND_SZ value would come back expanded, as if it were REG_SZ.
  LSTATUS r = RegGetValueW(root_key(root), key.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, buffer,
                           &bytes);
  if (r != ERROR_SUCCESS) return std::nullopt;
  // The size counts the terminating NUL.
  size_t n = bytes < 2 ? 0 : bytes / 2 - 1;
  if (n > units) n = units;
  return utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), n));
}

}  // namespace os
