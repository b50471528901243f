#include "platform/gtk/task_threads.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace qora::gtk {

TaskThreads::TaskThreads(std::size_t most_threads, std::chrono::milliseconds idle_end)
    : most_threads_(most_threads), idle_end_(idle_end) {}

TaskThreads::~TaskThreads() { stop(); }

bool TaskThreads::start(std::function<void()> task) {
  std::function<void()> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
    if (queue_.size() <= idle_threads_) {
      work_queued_.notify_one();
      return true;
    }
    if (threads_ == most_threads_) return true;  // taken by the first thread that is free
    ++threads_;
    try {
      std::thread([this] { work(); }).detach();
      return true;
    } catch (const std::system_error&) {
      --threads_;
      if (threads_ > 0) return true;  // a running thread takes it later
      dropped = std::move(queue_.back());
      queue_.pop_back();
    }
  }
  return false;  // what the task holds goes here, outside the lock
}

void TaskThreads::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  work_queued_.notify_all();
  // What a dropped task holds (its answer, its turn among the saves of a document) goes before
  // the running ones are waited for: one of them may be waiting for it.
  dropped.clear();
  std::unique_lock lock(mutex_);
  thread_ended_.wait(lock, [&] { return threads_ == 0; });
}

void TaskThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds goes before the thread takes the next one
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_threads_;
    const bool woken =
        work_queued_.wait_for(lock, idle_end_, [&] { return stopping_ || !queue_.empty(); });
    --idle_threads_;
    if (!woken) break;
  }
  --threads_;
  thread_ended_.notify_all();
}

}  // namespace qora::gtk
