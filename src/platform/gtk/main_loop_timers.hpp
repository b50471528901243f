#pragma once
// One-shot timers on the main loop, started and cancelled from any thread. A cancelled timer
// never runs, even when its source was already due.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <glib.h>

namespace qora::gtk {

class MainLoopTimers {
 public:
  ~MainLoopTimers();

  std::uint64_t start(std::chrono::milliseconds delay, std::function<void()> work);
  void cancel(std::uint64_t id);
  // Cancels every timer.
  void clear();

 private:
  struct Timer {
    MainLoopTimers* owner;
    std::uint64_t id;
  };
  struct Entry {
    GSource* source;
    std::function<void()> work;
  };
  static gboolean on_timeout(gpointer data);

  std::mutex mutex_;
  std::map<std::uint64_t, Entry> timers_;
  std::uint64_t next_id_ = 1;
};

}  // namespace qora::gtk
