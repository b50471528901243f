// What the durable settings save costs next to the plainest way of replacing a file with the
// same bytes (write, flush, rename). All run interleaved in one loop so that the disk's mood
// affects them alike; the "ratio" counter is save time over plain time (goal: at most 1.2).
// The save also flushes the directory after the rename, without which a crash can forget the
// new name; "ratio_durable" compares it with the same four system calls made by hand, which
// isolates what the settings code itself adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "plain_replace.hpp"
#include "shell/settings.hpp"

namespace fs = std::filesystem;
using qora::bench::plain_replace;
using qora::shell::ServerProfile;
using qora::shell::Settings;

namespace {

// The flushes are what is measured: when /tmp is a tmpfs (where a flush costs nothing), point
// TMPDIR at a directory on a real disk.
fs::path make_bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "qora-settings-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A full record: the server commands keep at most 12 profiles.
Settings full_settings() {
  Settings settings;
  for (int i = 0; i < 12; ++i) {
    const std::string url = "https://server-" + std::to_string(i) + ".universite.example/";
    settings.servers.push_back(ServerProfile{url, "Universit\u00e9 " + std::to_string(i),
                                             1700000000u + i, 40u + i, 1700000100u + i});
  }
  settings.active = settings.servers.front().url;
  settings.window = {1366.5, 768.0, true, 1.1};
  return settings;
}

void BM_SaveSettingsAgainstPlainReplace(benchmark::State& state) {
  const fs::path dir = make_bench_dir();
  const Settings settings = full_settings();
  const fs::path plain_dir = dir / "plain";
  const fs::path durable_dir = dir / "durable";
  fs::create_directory(plain_dir);
  fs::create_directory(durable_dir);
  using Clock = std::chrono::steady_clock;
  Clock::duration save_time{};
  Clock::duration plain_time{};
  Clock::duration durable_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!qora::shell::save_settings(dir, settings).ok()) {
      state.SkipWithError("save_settings failed");
      break;
    }
    const auto t1 = Clock::now();
    // The same bytes that save_settings writes, serialised here too so that only the way of
    // writing them differs.
    plain_replace(plain_dir / "desktop-settings.json", plain_dir / "desktop-settings.json.tmp",
                  qora::shell::serialize_settings(settings), false);
    const auto t2 = Clock::now();
    plain_replace(durable_dir / "desktop-settings.json",
                  durable_dir / "desktop-settings.json.tmp",
                  qora::shell::serialize_settings(settings), true);
    const auto t3 = Clock::now();
    save_time += t1 - t0;
    plain_time += t2 - t1;
    durable_time += t3 - t2;
  }
  const auto iterations = static_cast<double>(state.iterations());
  const auto micros = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / iterations;
  };
  state.counters["save_us"] = micros(save_time);
  state.counters["plain_us"] = micros(plain_time);
  state.counters["durable_us"] = micros(durable_time);
  state.counters["ratio"] = micros(save_time) / micros(plain_time);
  state.counters["ratio_durable"] = micros(save_time) / micros(durable_time);
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveSettingsAgainstPlainReplace)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_SerializeSettings(benchmark::State& state) {
  const Settings settings = full_settings();
  for (auto _ : state) benchmark::DoNotOptimize(qora::shell::serialize_settings(settings));
}
BENCHMARK(BM_SerializeSettings);

}  // namespace

BENCHMARK_MAIN();
