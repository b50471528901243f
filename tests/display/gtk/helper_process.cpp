#include "helper_process.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qora::scenario {

HelperProcess::HelperProcess(const std::vector<std::string>& args, std::optional<std::string> cwd) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    if (cwd && chdir(cwd->c_str()) != 0) _exit(126);
    // The accessibility bridge talks to a bus of its own and warns when that bus is slow to
    // answer on a loaded machine: noise for these tests, which read the scenario's warnings.
    setenv("NO_AT_BRIDGE", "1", 1);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

HelperProcess::~HelperProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Reads whatever is available; false once both pipes are closed or the deadline has passed.
bool HelperProcess::pump(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (poll(fds, 2, static_cast<int>(left.count())) <= 0) return true;
  int* fd_of[2] = {&out_fd_, &err_fd_};
  std::string* into[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      into[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      close(*fd_of[i]);
      *fd_of[i] = -1;
    }
  }
  return true;
}

void HelperProcess::drain(int& fd, std::string& into) {
  if (fd < 0) return;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  fd = -1;
}

bool HelperProcess::has_line(std::string_view prefix) const {
  std::size_t start = 0;
  while (start < result_.out.size()) {
    const auto end = result_.out.find('\n', start);
    if (end == std::string::npos) return false;  // the line is not complete yet
    if (std::string_view(result_.out).substr(start, end - start).starts_with(prefix)) return true;
    start = end + 1;
  }
  return false;
}

bool HelperProcess::wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!has_line(prefix)) {
    if (!pump(deadline)) return has_line(prefix);
  }
  return true;
}

Finished HelperProcess::finish(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // The web engine's helper processes inherit the pipes and may hold them a little longer
    // than the scenario lives: the scenario's own exit ends the wait.
    if (waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result_.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    if (out_fd_ < 0 && err_fd_ < 0) {
      poll(nullptr, 0, 10);  // both pipes closed early: look at the process again shortly
    } else {
      pump(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    }
  }
  pid_ = -1;
  // The web engine's helper processes end soon after the scenario: until they close the pipes
  // they inherited they may still write, into the output and into the scenario's folders. Once
  // they are gone the test can remove those folders for good.
  const auto helpers_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pump(helpers_deadline)) {
  }
  // What the scenario wrote before it ended is already in the pipes.
  drain(out_fd_, result_.out);
  drain(err_fd_, result_.err);
  result_.exit_code = !result_.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result_;
}

Finished run_scenario(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                      std::optional<std::string> cwd) {
  HelperProcess process(args, std::move(cwd));
  return process.finish(timeout);
}

}  // namespace qora::scenario
