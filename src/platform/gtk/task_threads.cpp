#include "platform/gtk/task_threads.hpp"

#include <system_error>
#include <thread>

namespace qora::gtk {

TaskThreads::~TaskThreads() { stop(); }

bool TaskThreads::start(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    ++running_;
  }
  try {
    std::thread([this, task = std::move(task)]() mutable {
      task();
      task = nullptr;  // what the task holds goes before the count says it has ended
      finished();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    finished();
    return false;
  }
}

void TaskThreads::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  idle_.wait(lock, [&] { return running_ == 0; });
}

void TaskThreads::finished() {
  std::lock_guard lock(mutex_);
  --running_;
  idle_.notify_all();
}

}  // namespace qora::gtk
