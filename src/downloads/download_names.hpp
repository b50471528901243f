#pragma once
// The file names chosen for the downloads in progress, so that the page hears which file was
// saved. Kept per download, not per URL: two downloads of one URL each keep their own name.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qora::downloads {

class DownloadNames {
 public:
  // Replaces a name kept for the same download.
  void remember(std::uint64_t download, std::string name) {
    std::lock_guard lock(mutex_);
    names_[download] = std::move(name);
  }
  // The name kept for the download, which is forgotten.
  std::optional<std::string> take(std::uint64_t download) {
    std::lock_guard lock(mutex_);
    auto it = names_.find(download);
    if (it == names_.end()) return std::nullopt;
    std::string name = std::move(it->second);
    names_.erase(it);
    return name;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::string> names_;
};

}  // namespace qora::downloads
