#include "os/instance_lock.hpp"

#include <windows.h>

#include <string>

namespace os {

struct InstanceLock::Handle {
  HANDLE mutex;
};

void InstanceLock::Close::operator()(Handle* h) const {
  CloseHandle(h->mutex);
  delete h;
}

InstanceLock::~InstanceLock() = default;

namespace {
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}
}  // namespace

InstanceLock InstanceLock::acquire(std::string_view name) {
  InstanceLock lock;
  // The logon session's namespace; not inherited by child processes.
  std::wstring full = L"Local\\" + widen(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, full.c_str());
  DWORD error = GetLastError();
  if (!h) return lock;
  lock.existed_ = error == ERROR_ALREADY_EXISTS;
  lock.handle_.reset(new Handle{h});
  return lock;
}

}  // namespace os
