#pragma once
// Tasks that each get a thread of their own, started at once, so that one that waits long (a
// dialog, a large transfer) never holds up another. Stopping waits for the running ones, which
// end soon once the main thread has closed: whatever waits for the main loop is woken then.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace qora::gtk {

class TaskThreads {
 public:
  TaskThreads() = default;
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // False once stopped, or when no thread could be made: the task is dropped.
  bool start(std::function<void()> task);
  void stop();

 private:
  void finished();

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace qora::gtk
