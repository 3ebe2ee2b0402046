#pragma once
// A mutex over a value that remembers when a holder left by an exception.
// Once broken, the mark stays; callers decide whether to refuse or carry on.
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace shell {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Lock {
   public:
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_)
        owner_->broken_.store(true, std::memory_order_relaxed);
    }
    // True when an earlier holder left by an exception.
    bool broken() const { return owner_->broken_.load(std::memory_order_relaxed); }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    void unlock() { lock_.unlock(); }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Lock lock() { return Lock(*this); }
  bool broken() const { return broken_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  T value_{};
  std::atomic<bool> broken_{false};
};

}  // namespace shell
