#include "os/shell_open.hpp"

#include <windows.h>
#include <shellapi.h>

#include <system_error>

#include "os/windows_text.hpp"

namespace os {

std::expected<void, std::string> open_address(std::string_view address) {
  std::wstring file = win::widen(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    DWORD error = GetLastError();
    return std::unexpected(std::system_category().message(static_cast<int>(error)));
  }
  return {};
}

void open_link(std::string_view url) {
  std::wstring file = win::widen(url);
  ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace os
