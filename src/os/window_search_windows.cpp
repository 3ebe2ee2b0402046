#include "os/window_search.hpp"

#include <windows.h>

#include "os/windows_text.hpp"

namespace os {

bool other_process_window_exists(std::string_view title) {
  std::wstring wtitle = win::widen(title);
  DWORD self = GetCurrentProcessId();
  HWND after = nullptr;
  while (HWND found = FindWindowExW(nullptr, after, nullptr, wtitle.c_str())) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    if (owner != 0 && owner != self) return true;
    after = found;
  }
  return false;
}

}  // namespace os
