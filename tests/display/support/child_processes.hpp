#pragma once
// The web engine's helper processes of a test program that runs its application in-process.
#include <glib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qora::display_testing {

// The web engine's helper processes (web pages, network) are children of a test program that
// runs its application in-process. They end soon after the application is gone and may write
// into its website data until then. Waits, at most `limit`, until no child process is left,
// reaping those that ended; false, naming the others, when some are left.
inline bool wait_for_child_processes(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto children = [] {
    std::vector<std::string> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream listed(task.path() / "children");
      for (std::string pid; listed >> pid;) found.push_back(pid);
    }
    return found;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The engine ends them from the main loop, which runs no more once the application is gone.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const auto left = children();
    if (left.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      for (const auto& pid : left) {
        std::string program;
        std::getline(std::ifstream("/proc/" + pid + "/cmdline"), program, '\0');
        std::fprintf(stderr, "still running after the application: %s %s\n", pid.c_str(),
                     program.c_str());
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qora::display_testing
