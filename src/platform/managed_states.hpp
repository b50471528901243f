#pragma once
// The application's shared states, one per type, registered once and looked up by type from any
// handler. A second registration of the same type is a programming error and ends the process.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeindex>

namespace qora::platform {

class ManagedStates {
 public:
  void manage_any(std::type_index type, std::shared_ptr<void> state, std::string_view name) {
    std::lock_guard lock(mutex_);
    if (!slots_.emplace(type, std::move(state)).second) {
      std::fprintf(stderr, "state already managed: %.*s\n", static_cast<int>(name.size()),
                   name.data());
      std::abort();
    }
  }

  template <typename T>
  void manage(std::shared_ptr<T> state, std::string_view name) {
    manage_any(std::type_index(typeid(T)), std::move(state), name);
  }

  // The state, or null while it is not managed yet.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(std::type_index(typeid(T)));
    if (it == slots_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace qora::platform
