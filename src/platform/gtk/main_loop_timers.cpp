/*
 * Each timer is a GLib timeout source whose callback data names its owner and id, while a
 * mutex-guarded map holds the source reference and the work. Whichever of on_timeout, cancel or
 * clear removes the map entry first decides: a timer already removed finds nothing to run.
 */
#include "platform/gtk/main_loop_timers.hpp"

#include <algorithm>
#include <utility>

namespace qora::gtk {

MainLoopTimers::~MainLoopTimers() { clear(); }

std::uint64_t MainLoopTimers::start(std::chrono::milliseconds delay, std::function<void()> work) {
  // Negative delays become 0 and delays past G_MAXUINT are capped, so -5 ms becomes 0.
  const auto ms = static_cast<guint>(std::clamp<std::int64_t>(delay.count(), 0, G_MAXUINT));
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, on_timeout, new Timer{this, id},
                        [](gpointer data) { delete static_cast<Timer*>(data); });
  // Stored before attaching, since the source may fire on the main thread as soon as it is
  // attached.
  timers_.emplace(id, Entry{source, std::move(work)});
  g_source_attach(source, nullptr);
  return id;
}

void MainLoopTimers::cancel(std::uint64_t id) {
  GSource* source = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    source = it->second.source;
    timers_.erase(it);
  }
  g_source_destroy(source);
  g_source_unref(source);
}

void MainLoopTimers::clear() {
  std::map<std::uint64_t, Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(timers_);
  }
  for (auto& [id, entry] : all) {
    g_source_destroy(entry.source);
    g_source_unref(entry.source);
  }
}

gboolean MainLoopTimers::on_timeout(gpointer data) {
  const auto* timer = static_cast<Timer*>(data);
  MainLoopTimers& self = *timer->owner;
  Entry entry{};
  {
    std::lock_guard lock(self.mutex_);
    auto it = self.timers_.find(timer->id);
    if (it == self.timers_.end()) return G_SOURCE_REMOVE;
    entry = std::move(it->second);
    self.timers_.erase(it);
  }
  g_source_unref(entry.source);
  // The work runs outside the lock, so it may itself start or cancel timers.
  entry.work();
  return G_SOURCE_REMOVE;
}

}  // namespace qora::gtk
