#pragma once
// The one thread that may touch GTK and WebKit objects, and the way other threads reach it.
// Work from another thread is queued on the default main context; a caller that needs an answer
// waits for it. Always held by a shared_ptr: queued work keeps only a weak reference. When the application ends the queue is closed: every waiting caller wakes up with
// its "closed" answer instead of waiting for a loop that no longer turns.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace qora::gtk {

class MainThread : public std::enable_shared_from_this<MainThread> {
 public:
  // The calling thread becomes the main thread.
  void bind();
  bool is_current() const;

  // Queues work for the main loop, also when called on the main thread (it then runs after the
  // current callback returns). False once the queue is closed: the work is dropped.
  bool post(std::function<void()> work);

  // Runs work on the main thread and gives its result: at once when already there, otherwise
  // through the queue while the caller waits.
  template <typename R>
  R call(std::function<R()> work, R when_closed);

  // From another thread: starts work on the main thread, which answers by calling `done` now or
  // later (a dialog's response); the caller waits for that answer.
  template <typename R>
  R await(std::function<void(std::function<void(R)> done)> start, R when_closed);

  // Drops queued work from now on and wakes every waiting caller.
  void close();
  bool closed() const;

 private:
  class Waiter {
   public:
    virtual ~Waiter() = default;
    virtual void abandon() = 0;
  };

  template <typename R>
  class Slot : public Waiter {
   public:
    void fulfil(R value) {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      value_ = std::move(value);
      finished_ = true;
      ready_.notify_all();
    }
    void abandon() override {
      std::lock_guard lock(mutex_);
      finished_ = true;
      ready_.notify_all();
    }
    std::optional<R> wait() {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return finished_; });
      return std::move(value_);
    }

   private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool finished_ = false;
    std::optional<R> value_;
  };

  bool enter(const std::shared_ptr<Waiter>& waiter);
  void leave(const std::shared_ptr<Waiter>& waiter);

  std::thread::id main_id_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::set<std::shared_ptr<Waiter>> waiters_;
};

template <typename R>
R MainThread::call(std::function<R()> work, R when_closed) {
  if (is_current()) return work();
  return await<R>([work = std::move(work)](std::function<void(R)> done) { done(work()); },
                  std::move(when_closed));
}

template <typename R>
R MainThread::await(std::function<void(std::function<void(R)> done)> start, R when_closed) {
  auto slot = std::make_shared<Slot<R>>();
  if (!enter(slot)) return when_closed;
  const bool queued = post([slot, start = std::move(start)] {
    start([slot](R value) { slot->fulfil(std::move(value)); });
  });
  std::optional<R> answer;
  if (queued) answer = slot->wait();
  leave(slot);
  if (!answer) return when_closed;
  return std::move(*answer);
}

}  // namespace qora::gtk
