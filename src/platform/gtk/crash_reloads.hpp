#pragma once
// How often a window reloads its page after the page's web process ended abnormally. A crash
// leaves the view empty and deaf: the page's scripts, its command answers and whatever the
// application shows in it (an update banner) are gone, so the window loads its page again at
// once. A page that keeps crashing is left alone after a few tries in a short while, so that a
// crash at load never becomes an endless loop.
#include <chrono>
#include <deque>

namespace qora::gtk {

class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Whether a crash at `now` is answered with a reload; records the reload when it is.
  bool allow(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace qora::gtk
