#include "platform/gtk/main_thread.hpp"

#include <glib.h>

#if defined(__SANITIZE_THREAD__)
#define QORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORA_TSAN 1
#endif
#endif
#ifdef QORA_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace qora::gtk {

namespace {

// GLib's own locks are invisible to ThreadSanitizer: the hand-over of queued work from the
// posting thread to the main loop is declared to it, or every queued capture reads as a race.
void hand_over(void* queued) {
#ifdef QORA_TSAN
  __tsan_release(queued);
#else
  (void)queued;
#endif
}
void take_over(void* queued) {
#ifdef QORA_TSAN
  __tsan_acquire(queued);
#else
  (void)queued;
#endif
}

gboolean run_queued(gpointer data) {
  take_over(data);
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_queued(gpointer data) {
  take_over(data);
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void MainThread::bind() {
  std::lock_guard lock(mutex_);
  main_id_ = std::this_thread::get_id();
}

bool MainThread::is_current() const {
  std::lock_guard lock(mutex_);
  return main_id_ == std::this_thread::get_id();
}

bool MainThread::post(std::function<void()> work) {
  if (closed()) return false;
  // Work still queued when the application ends is dropped, even if something turns the
  // default context once more while the toolkit shuts down.
  auto* queued = new std::function<void()>([self = weak_from_this(), work = std::move(work)] {
    if (auto alive = self.lock(); alive && !alive->closed()) work();
  });
  // Always a source of the default context, never g_main_context_invoke: called from a worker
  // while the main thread is between two iterations, that one acquires the context and runs
  // the work right there, on the worker; called on the main thread, it runs the work inside the
  // caller's own callback.
  hand_over(queued);
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_queued, queued, free_queued);
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return true;
}

void MainThread::close() {
  std::set<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(waiters_);
  }
  for (const auto& waiter : waiting) waiter->abandon();
}

bool MainThread::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool MainThread::enter(const std::shared_ptr<Waiter>& waiter) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  waiters_.insert(waiter);
  return true;
}

void MainThread::leave(const std::shared_ptr<Waiter>& waiter) {
  std::lock_guard lock(mutex_);
  waiters_.erase(waiter);
}

}  // namespace qora::gtk
