#pragma once
// Managed state: at most one value per type, owned for the life of the application.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateRegistry {
 public:
  // Registers a value; false (and nothing changes) when one of that type exists.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::scoped_lock lock(mutex_);
    return slots_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  T* try_get() const {
    std::scoped_lock lock(mutex_);
    auto it = slots_.find(std::type_index(typeid(T)));
    if (it == slots_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second).get();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace shell
