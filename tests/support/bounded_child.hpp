#pragma once
// Runs a piece of work in a child process with a time limit and, where no sanitizer reserves the
// address space for itself, a memory limit: work that would wait for ever or fill the memory
// makes the test fail instead of hanging it or taking the machine down. The child is killed at the
// deadline and reaped; it leaves nothing behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace qora::testing {

struct ChildAnswer {
  bool answered = false;
  std::string text;     // what the work returned, when it answered
  std::string failure;  // why it did not
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryCanBeLimited = false;
#else
inline constexpr bool kMemoryCanBeLimited = true;
#endif
#else
inline constexpr bool kMemoryCanBeLimited = true;
#endif

inline ChildAnswer run_bounded(const std::function<std::string()>& work,
                               std::chrono::milliseconds time = std::chrono::seconds(20),
                               std::uint64_t address_space = std::uint64_t{2} << 30) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {false, {}, "pipe failed"};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {false, {}, "fork failed"};
  }
  if (child == 0) {
    ::close(fds[0]);
    if (kMemoryCanBeLimited) {
      const rlimit cap{address_space, address_space};
      ::setrlimit(RLIMIT_AS, &cap);
    }
    std::string text;
    try {
      text = "=" + work();
    } catch (const std::exception& e) {
      text = std::string("!") + e.what();
    }
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t put = ::write(fds[1], text.data() + at, text.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  bool in_time = true;
  const auto deadline = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      in_time = false;
      break;
    }
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      in_time = false;
      break;
    }
    char piece[4096];
    const ssize_t got = ::read(fds[0], piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  if (!in_time) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) {
    return {false, {}, "no answer within " + std::to_string(time.count()) + " ms: killed"};
  }
  if (WIFSIGNALED(status)) {
    return {false, {}, "ended by signal " + std::to_string(WTERMSIG(status))};
  }
  if (text.starts_with("=")) return {true, text.substr(1), {}};
  if (text.starts_with("!")) return {false, {}, "failed: " + text.substr(1)};
  return {false, {}, "ended without an answer"};
}

}  // namespace qora::testing
