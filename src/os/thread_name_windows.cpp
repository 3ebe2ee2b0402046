#include "os/thread_name.hpp"

#include <windows.h>

#include "os/windows_text.hpp"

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

using win::widen;

thread_local std::string local_name;
}  // namespace

void set_current_thread_name(std::string_view name) {
  local_name = std::string(name);
  if (auto set = kernel_function<SetDesc>("SetThreadDescription")) set(GetCurrentThread(), widen(name).c_str());
}

std::string current_thread_name() { return local_name; }

}  // namespace os
