#pragma once
// Tasks that may wait long (a dialog, a large transfer), kept apart from the async runtime's few
// workers: a bounded set of threads, made when a task finds none free and ended after a while
// without work, takes them in the order they were given. A burst of tasks waits in the queue
// instead of making a thread each, so the process keeps few threads whatever a page sends; a
// task never waits for one given after it. Stopping drops the tasks not started yet and waits for
// the running ones, which end soon once the main thread has closed: whatever waits for the main
// loop is woken then.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qora::gtk {

class TaskThreads {
 public:
  explicit TaskThreads(std::size_t most_threads,
                       std::chrono::milliseconds idle_end = std::chrono::seconds(10));
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // False once stopped, or when no thread runs and none could be made: the task is dropped.
  bool start(std::function<void()> task);
  void stop();

 private:
  void work();

  const std::size_t most_threads_;
  const std::chrono::milliseconds idle_end_;
  std::mutex mutex_;
  std::condition_variable work_queued_;
  std::condition_variable thread_ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_threads_ = 0;
  bool stopping_ = false;
};

}  // namespace qora::gtk
