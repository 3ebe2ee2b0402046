#include "os/autostart.hpp"

#include <windows.h>

#include <system_error>
#include <vector>

#include "os/windows_text.hpp"

namespace os {

namespace {
constexpr const wchar_t* run_key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* approved_key =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// What Windows' own start-up settings write for an approved entry.
constexpr BYTE approved_value[12] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::unexpected<std::string> failure(LSTATUS code) {
  return std::unexpected(std::system_category().message(static_cast<int>(code)));
}

LSTATUS set_value(const wchar_t* subkey, const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
  HKEY key = nullptr;
  LSTATUS r = RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
  RegCloseKey(key);
  return r;
}
}  // namespace

std::expected<bool, std::string> Autostart::is_enabled() const {
  std::wstring name = win::widen(name_);
  LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, run_key, name.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr);
  if (r == ERROR_FILE_NOT_FOUND) return false;
  if (r != ERROR_SUCCESS) return failure(r);

  // Switched off in the system's start-up settings: the approval ends in non-zero bytes.
  std::vector<BYTE> data(64);
  for (;;) {
    DWORD bytes = static_cast<DWORD>(data.size());
    r = RegGetValueW(HKEY_CURRENT_USER, approved_key, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, nullptr,
                     data.data(), &bytes);
    if (r == ERROR_MORE_DATA) {
      data.resize(bytes);
      continue;
    }
    if (r == ERROR_FILE_NOT_FOUND) return true;
    if (r != ERROR_SUCCESS) return failure(r);
    data.resize(bytes);
    break;
  }
  if (data.size() < 8) return true;
  for (size_t i = data.size() - 8; i < data.size(); ++i)
    if (data[i] != 0) return false;
  return true;
}

std::expected<void, std::string> Autostart::enable() const {
  std::wstring name = win::widen(name_);
  // The program's path in quotes: a path with blanks must not run another program.
  std::wstring command = L"\"" + program_.wstring() + L"\"";
  for (const auto& a : args_) command += L" " + win::widen(a);
  auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  if (LSTATUS r = set_value(run_key, name, REG_SZ, command.c_str(), bytes); r != ERROR_SUCCESS) return failure(r);
  if (LSTATUS r = set_value(approved_key, name, REG_BINARY, approved_value, sizeof approved_value);
      r != ERROR_SUCCESS)
    return failure(r);
  return {};
}

std::expected<void, std::string> Autostart::disable() const {
  std::wstring name = win::widen(name_);
  if (LSTATUS r = RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, name.c_str()); r != ERROR_SUCCESS)
    return failure(r);
  return {};
}

}  // namespace os
