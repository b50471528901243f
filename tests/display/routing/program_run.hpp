#pragma once
// Processes the display tests start: the program itself and the session bus it needs. Output goes
// to files the test reads while the process runs; every process is ended by its id.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qora::display {

class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& cwd, const std::filesystem::path& out,
          const std::filesystem::path& err);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or nothing when the process was still running at the deadline or ended by
  // a signal.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL when it does not end in time.
  void stop();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A session bus for one test: a dbus-run-session whose child only waits, so that the bus lives
// until the test ends it.
class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& dir);
  ~SessionBus();
  const std::string& address() const { return address_; }

 private:
  std::optional<Process> runner_;
  pid_t waiter_ = -1;
  std::string address_;
};

std::string read_text(const std::filesystem::path& path);
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));
// The output lines of a command run through the shell (with this process's environment).
std::vector<std::string> command_lines(const std::string& command);

}  // namespace qora::display
