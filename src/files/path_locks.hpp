#pragma once
// One lock per file, so that two writers of the same document in this process take turns
// instead of sharing one temporary file.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qora::files {

class PathLocks {
 public:
  // The lock of `path`, the same object for every spelling of the same file (links resolved,
  // "." and ".." removed) for as long as someone holds it.
  std::shared_ptr<std::mutex> lock_for(const std::filesystem::path& path);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

// The table shared by every writer of documents in the process.
PathLocks& document_locks();

}  // namespace qora::files
