#pragma once
// What the last title of a platform page said: the unread count and whether a call is ringing.
// Every title of every shell window replaces both, so that a notification fires only when a
// call begins or the count grows.
#include <atomic>
#include <cstdint>

namespace qora::attention {

struct Attention {
  std::atomic<std::int64_t> unread{0};
  std::atomic<bool> in_call{false};
};

}  // namespace qora::attention
