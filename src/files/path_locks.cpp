#include "files/path_locks.hpp"

#include <system_error>

namespace qora::files {

std::shared_ptr<std::mutex> PathLocks::lock_for(const std::filesystem::path& path) {
  std::error_code failed;
  std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(path), failed);
  if (failed) key = std::filesystem::absolute(path, failed).lexically_normal();

  std::lock_guard guard(mutex_);
  // Forget the files nobody writes any more, so the table stays as small as the writes under way.
  std::erase_if(locks_, [](const auto& item) { return item.second.expired(); });
  auto& slot = locks_[key.native()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

PathLocks& document_locks() {
  static PathLocks locks;
  return locks;
}

}  // namespace qora::files
