#pragma once
// A per-session flag that exists exactly as long as some holder of it runs: a named
// mutex in the logon session on Windows, a file lock under the runtime folder on Linux.
#include <memory>
#include <string_view>

namespace os {

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;
  ~InstanceLock();
  // True when another holder had the flag when this one was taken.
  bool existed() const { return existed_; }
  bool held() const { return handle_ != nullptr; }

  // Takes the flag `name`; a failure gives an unheld lock that reports no other holder.
  // The handle is kept from child processes, so it ends with this process.
  static InstanceLock acquire(std::string_view name);

 private:
  struct Handle;
  struct Close {
    void operator()(Handle* h) const;
  };
  std::unique_ptr<Handle, Close> handle_;
  bool existed_ = false;
};

}  // namespace os
