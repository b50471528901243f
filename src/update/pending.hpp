#pragma once
// The update found by the last check and not installed yet.
#include <mutex>
#include <optional>
#include <string>

namespace qora::update {

struct PendingUpdate {
  std::string version;
};

struct Pending {
  std::mutex mutex;
  std::optional<PendingUpdate> update;
};

}  // namespace qora::update
