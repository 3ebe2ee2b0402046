#pragma once
// Seeding the registry of the Wine prefix the way a person would: reg.exe ("wine reg").
#include <windows.h>

#include <string>

namespace testing_support {

// Runs reg.exe with the arguments; its exit code.
inline DWORD reg(const std::wstring& args) {
  std::wstring line = L"reg.exe " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  (void)inherit;
  SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  si.hStdOutput = si.hStdError = nul;
  si.hStdInput = nullptr;
  PROCESS_INFORMATION pi{};
  DWORD code = 1000;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(nul);
  return code;
}

// A string value of the given type ("REG_SZ", "REG_EXPAND_SZ", "REG_DWORD", "REG_BINARY").
inline DWORD reg_add(const std::wstring& key, const std::wstring& name, const std::wstring& type,
                     const std::wstring& data) {
  return reg(L"add \"" + key + L"\" /v \"" + name + L"\" /t " + type + L" /d \"" + data + L"\" /f");
}

inline void reg_delete_key(const std::wstring& key) { reg(L"delete \"" + key + L"\" /f"); }
inline void reg_delete_value(const std::wstring& key, const std::wstring& name) {
  reg(L"delete \"" + key + L"\" /v \"" + name + L"\" /f");
}

}  // namespace testing_support
