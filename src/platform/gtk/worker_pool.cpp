/*
 * Starts a fixed number of threads that wait on one condition variable for queued tasks. submit
 * appends and wakes one thread, and stop sets the flag, takes the queue, wakes all threads and
 * joins them.
 */
#include "platform/gtk/worker_pool.hpp"

namespace qora::gtk {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  // threads_ is declared after the mutex, condition and queue, so those exist before any thread
  // starts.
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  // Dropped tasks are destroyed here, outside the lock: their captures may call back into us.
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Once stopping, a thread returns without taking anything more; with zero threads, submitted
      // tasks wait until stop drops them.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace qora::gtk
