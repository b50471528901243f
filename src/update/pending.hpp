#pragma once
// The update found by the last check and not installed yet.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qora::update {

// What a check found: the offered and the running version, the release notes, and what the
// install needs to fetch and check the package.
struct PendingUpdate {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::string url;
  // The text of the package's minisign signature file.
  std::string signature;
};

struct Pending {
  Pending() = default;
  explicit Pending(std::optional<std::filesystem::path> prefix)
      : install_prefix(std::move(prefix)) {}

  std::mutex mutex;
  std::optional<PendingUpdate> update;
  // Where the running release is installed, found once at start. An install replaces the
  // running program's file, whose path then names a deleted file: a later install in the same
  // run must still know where the release is.
  const std::optional<std::filesystem::path> install_prefix;
};

}  // namespace qora::update
