#pragma once
// The update found by the last check and not installed yet.
#include <mutex>
#include <optional>
#include <string>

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
  std::mutex mutex;
  std::optional<PendingUpdate> update;
};

}  // namespace qora::update
