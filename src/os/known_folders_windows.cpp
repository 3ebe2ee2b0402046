/*
 * Asks the shell for the roaming folder and the loader for the program's path, turning system
 * error codes into text.
 */
#include "os/known_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

namespace os {

std::expected<std::filesystem::path, std::string> roaming_app_data() {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr)) {
    if (raw) CoTaskMemFree(raw);
    return std::unexpected(std::system_category().message(static_cast<int>(hr)));
  }
  std::filesystem::path p(raw);
  // The shell allocated the string and the caller must free it, so the path takes its copy first.
  CoTaskMemFree(raw);
  return p;
}

std::expected<std::filesystem::path, std::string> executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::unexpected(std::system_category().message(static_cast<int>(GetLastError())));
    // A cut-off path gives n equal to the buffer size, so only a smaller n is a whole path. The
    // sizes tried are 260, 520, 1040 and so on.
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace os
