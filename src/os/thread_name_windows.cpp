#include "os/thread_name.hpp"

#include <windows.h>

#include <mutex>
#include <string>

namespace os {

namespace {
// SetThreadDescription is looked up at run time: older systems (and Wine builds) may lack it.
using SetDesc = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDesc = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class F>
F kernel_function(const char* name) {
  HMODULE k = GetModuleHandleW(L"kernel32.dll");
  return k ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(k, name))) : nullptr;
}

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

thread_local std::string local_name;
}  // namespace

void set_current_thread_name(std::string_view name) {
  local_name = std::string(name);
  if (auto set = kernel_function<SetDesc>("SetThreadDescription")) set(GetCurrentThread(), widen(name).c_str());
}

std::string current_thread_name() { return local_name; }

}  // namespace os
