// What building the Office font index costs next to fontconfig's own scan of the same folder.
// "index_ratio": the time scan_office_fonts takes over a folder of 200 fonts over the time
// `fc-scan` takes to read the same folder (goal: at most 0.3). The two run interleaved in one
// loop so that the page cache and the machine's load affect both alike; the fonts are Debian's
// DejaVu files under 200 names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "office_fonts/office_fonts.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFonts = 200;

fs::path make_font_folder() {
  std::string pattern = (fs::temp_directory_path() / "qora-fonts-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator("/usr/share/fonts/truetype/dejavu")) {
    if (entry.path().extension() == ".ttf") sources.push_back(entry.path());
  }
  if (sources.empty()) throw std::runtime_error("no DejaVu font (fonts-dejavu-core)");
  for (int i = 0; i < kFonts; ++i) {
    fs::copy_file(sources[i % sources.size()],
                  fs::path(pattern) / ("police-" + std::to_string(i) + ".ttf"));
  }
  return pattern;
}

// fc-scan over the folder, its output discarded; true when it succeeded.
bool run_fc_scan(const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string format = "--format=%{family}\n";
  std::string program = "fc-scan";
  std::string path = folder.string();
  char* argv[] = {program.data(), format.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "fc-scan", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

double millis(Clock::duration d, const benchmark::State& state) {
  return std::chrono::duration<double, std::milli>(d).count() /
         static_cast<double>(state.iterations());
}

void BM_IndexAgainstFcScan(benchmark::State& state) {
  const fs::path folder = make_font_folder();
  Clock::duration index_time{};
  Clock::duration fc_scan_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto fonts = qora::office_fonts::scan_office_fonts({folder});
    const auto t1 = Clock::now();
    const bool scanned = run_fc_scan(folder);
    const auto t2 = Clock::now();
    if (fonts.size() != kFonts || !scanned) {
      state.SkipWithError("the index or fc-scan did not read every font");
      break;
    }
    index_time += t1 - t0;
    fc_scan_time += t2 - t1;
  }
  state.counters["index_ms"] = millis(index_time, state);
  state.counters["fc_scan_ms"] = millis(fc_scan_time, state);
  state.counters["index_ratio"] = millis(index_time, state) / millis(fc_scan_time, state);
  fs::remove_all(folder);
}
BENCHMARK(BM_IndexAgainstFcScan)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
