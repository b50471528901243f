#pragma once
// What the last title of a platform page said: the unread count and whether a call is ringing.
#include <atomic>
#include <cstdint>

namespace qora::attention {

struct Attention {
  std::atomic<std::uint64_t> unread{0};
  std::atomic<bool> in_call{false};
};

}  // namespace qora::attention
