/*
 * Allows at most three reloads in any sixty seconds, forgetting reloads older than that.
 */
#include "platform/gtk/crash_reloads.hpp"

namespace qora::gtk {

bool CrashReloads::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= kMaxReloads) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace qora::gtk
