// What building the Office font index costs next to fontconfig's own scan of the same folder.
// "index_ratio": the time scan_office_fonts takes over a folder of 200 fonts over the time
// `fc-scan` takes to read the same folder (goal: at most 0.3). The two run interleaved in one
// loop so that the page cache and the machine's load affect both alike; the fonts are Debian's
// DejaVu files under 200 names.
//
// BM_IndexGrowth: how the scan grows with the number of font files (2,000 to 16,000 names, each
// a link to one DejaVu font, so that the page cache holds every read). Google Benchmark fits the
// times to a complexity: the goal is at most N lg N (each folder's listing is sorted by name);
// the check for a name already indexed must not add a factor of N, since the first style-sheet
// request waits for the whole scan.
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

fs::path make_linked_font_folder(int fonts) {
  std::string pattern = (fs::temp_directory_path() / "qora-fonts-growth-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(font)) throw std::runtime_error("no DejaVu font (fonts-dejavu-core)");
  for (int i = 0; i < fonts; ++i) {
    fs::create_symlink(font, fs::path(pattern) / ("police-" + std::to_string(i) + ".ttf"));
  }
  return pattern;
}

void BM_IndexGrowth(benchmark::State& state) {
  const auto fonts = static_cast<int>(state.range(0));
  const fs::path folder = make_linked_font_folder(fonts);
  for (auto _ : state) {
    const auto indexed = qora::office_fonts::scan_office_fonts({folder});
    if (indexed.size() != static_cast<std::size_t>(fonts)) {
      state.SkipWithError("the index did not read every font");
      break;
    }
  }
  state.SetComplexityN(fonts);
  fs::remove_all(folder);
}
BENCHMARK(BM_IndexGrowth)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
