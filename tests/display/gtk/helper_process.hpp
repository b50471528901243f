#pragma once
// A scenario process started by a test: its output is collected while it runs, and it is killed
// when it outlives its deadline, so that a hung scenario fails its test instead of the run.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace qora::scenario {

struct Finished {
  int exit_code = -1;  // -1 when killed or ended by a signal
  bool timed_out = false;
  std::string out;
  std::string err;
};

class HelperProcess {
 public:
  HelperProcess(const std::vector<std::string>& args, std::optional<std::string> cwd = {});
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Waits until a line of standard output begins with `prefix`.
  bool wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout);
  Finished finish(std::chrono::milliseconds timeout);

 private:
  bool pump(std::chrono::steady_clock::time_point deadline);
  bool has_line(std::string_view prefix) const;
  static void drain(int& fd, std::string& into);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  Finished result_;
};

Finished run_scenario(const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(90),
                      std::optional<std::string> cwd = {});

}  // namespace qora::scenario
