/*
 * Starts child programs with a given argument list, environment, working folder and output files,
 * and ends them by their process id. Process forks and execs. Its wait polls waitpid without
 * blocking until a deadline, and stop goes from SIGTERM to SIGKILL. reaped_ is shared by both, so
 * a child that has been reaped is not waited on or signalled again. SessionBus runs
 * dbus-run-session around a shell that writes the bus address and its own pid to a file, then
 * polls that file with eventually. read_text, eventually and command_lines are the reading and
 * polling helpers the tests use alongside.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qora::display {

using namespace std::chrono_literals;

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& cwd, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
  // The char* arrays point into the strings of argv and env, so those must live until execve. They
  // are built before fork so that the child makes nothing but system calls until it execs.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> vars;
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Its own process group, so that nothing of the test's terminal reaches it.
    setpgid(0, 0);
    // O_APPEND keeps what earlier processes wrote to the same file, and new output is added after
    // it.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null_fd = open("/dev/null", O_RDONLY);
    // Status 126 means the child failed before exec: a file could not be opened or cwd could not
    // be entered. Status 127, below, means execve returned.
    if (out_fd < 0 || err_fd < 0 || null_fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // execve does no PATH search: args[0] must be a path, and a relative one resolves against cwd
    // after the chdir.
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
}

Process::~Process() { stop(); }

// Polls every 20 ms. It gives nothing on a timeout, on a death by signal, and on every call after
// the child was reaped, so only the call that reaps gives the status. wait(0ms) checks once and is
// the "still running?" probe.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (reaped_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Process::stop() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGTERM);
  // A child that SIGTERM ends is reaped but yields nothing, so reaped_ tells that case apart from
  // a timeout.
  if (wait(10s)) return;
  if (reaped_) return;
  // SIGKILL cannot be caught, so the blocking waitpid below returns.
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
}

SessionBus::SessionBus(const std::filesystem::path& dir) {
  const auto out = dir / "bus.out";
  // The services the bus starts (the settings store, say) keep their files where the test's
  // own home and folders are, never in the home of the user's account.
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  // Only these variables pass from the test's environment, beside a fixed PATH.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  // The shell prints the bus address, then its pid. exec keeps that pid for sleep, so line two is
  // the waiter the destructor kills.
  runner_.emplace(
      std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
                               "echo \"$DBUS_SESSION_BUS_ADDRESS\"; echo $$; exec sleep 600"},
      env, dir, out, dir / "bus.err");
  std::vector<std::string> lines;
  // The file is re-read whole on each try while the shell is still writing it, and the lines are
  // cleared first so earlier reads do not pile up.
  eventually([&] {
    lines.clear();
    std::istringstream in(read_text(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() >= 2;
  });
  if (lines.size() < 2) throw std::runtime_error("no session bus: " + read_text(dir / "bus.err"));
  address_ = lines[0];
  // std::stol throws if line two is not a number.
  waiter_ = static_cast<pid_t>(std::stol(lines[1]));
}

SessionBus::~SessionBus() {
  // Ending the waiting child makes dbus-run-session stop its bus and return.
  if (waiter_ > 0) kill(waiter_, SIGTERM);
  // If dbus-run-session has not returned 10 s after its child was signalled, it is stopped like
  // any Process.
  if (runner_ && !runner_->wait(10s)) runner_->stop();
}

// A missing or unreadable file gives an empty string, which the polling callers treat as "not
// yet".
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The condition is checked once more after the deadline, so a zero timeout still evaluates it once
// and a change during the last 50 ms sleep still counts.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Splits the output on '\n'. A last line without a newline is kept, and empty lines in the middle
// are kept too. A failed popen gives no lines, and the command's exit status is not looked at.
std::vector<std::string> command_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string current;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  if (!current.empty()) lines.push_back(current);
  pclose(pipe);
  return lines;
}

}  // namespace qora::display
