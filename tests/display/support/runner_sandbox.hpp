#pragma once
// A scenario runner laid out like an installed program (bin/ beside share/qora-vantrel/) in a
// folder of its own under the build tree, with its own configuration, data and cache folders:
// each display test starts it in a process of its own.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace qora::display_testing {

class RunnerSandbox {
 public:
  // False when the folder could not be made.
  bool lay_out(const std::filesystem::path& binary_dir, const std::string& name,
               const std::filesystem::path& built_runner) {
    std::string pattern = (binary_dir / (name + "-sandbox-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return false;
    root = pattern;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(resources());
    runner = root / "bin" / built_runner.filename();
    std::error_code linked;
    std::filesystem::create_hard_link(built_runner, runner, linked);
    if (linked) std::filesystem::copy_file(built_runner, runner);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    unsetenv("QORA_APP_URL");
    return true;
  }

  ~RunnerSandbox() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }

  std::filesystem::path resources() const { return root / "share" / "qora-vantrel"; }
  std::filesystem::path home_page() const { return resources() / "standalone" / "pages" / "home.html"; }

  std::filesystem::path root;
  std::filesystem::path runner;
};

// Parallel scenarios must not meet on the session bus: each gets its own application id.
inline std::string unique_identifier(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + ".p" + std::to_string(getpid()) + "n" + std::to_string(++counter);
}

}  // namespace qora::display_testing
