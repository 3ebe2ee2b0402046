/*
 * Creates or opens a named mutex that is never owned: its mere existence is the flag, and it goes
 * when the last handle to it closes.
 */
#include "os/instance_lock.hpp"

#include <windows.h>

#include "os/windows_text.hpp"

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
using win::widen;
}  // namespace

InstanceLock InstanceLock::acquire(std::string_view name) {
  InstanceLock lock;
  // The logon session's namespace; not inherited by child processes.
  std::wstring full = L"Local\\" + widen(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, full.c_str());
  // CreateMutexW also succeeds for an existing name and tells so only through the last error,
  // which a later call could overwrite.
  DWORD error = GetLastError();
  if (!h) return lock;
  lock.existed_ = error == ERROR_ALREADY_EXISTS;
  lock.handle_.reset(new Handle{h});
  return lock;
}

}  // namespace os
