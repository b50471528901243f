#pragma once
// The files chosen for the downloads in progress: the name the page hears when the download ends,
// the chosen file, and where the download is written until it is whole. Kept per download, not
// per URL: two downloads of one URL each keep their own.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "downloads/partial_download.hpp"

namespace qora::downloads {

struct ChosenDownload {
  std::string name;
  std::filesystem::path chosen;
  PartialDownload partial;
};

class DownloadNames {
 public:
  void remember(std::uint64_t download, ChosenDownload chosen) {
    std::lock_guard lock(mutex_);
    downloads_.insert_or_assign(download, std::move(chosen));
  }
  // What was kept for the download, which is forgotten.
  std::optional<ChosenDownload> take(std::uint64_t download) {
    std::lock_guard lock(mutex_);
    auto it = downloads_.find(download);
    if (it == downloads_.end()) return std::nullopt;
    ChosenDownload chosen = std::move(it->second);
    downloads_.erase(it);
    return chosen;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, ChosenDownload> downloads_;
};

}  // namespace qora::downloads
