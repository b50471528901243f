// What the local scheme server and the document writer cost next to the plainest way of doing
// the same work. Each pair runs interleaved in one loop so that the disk's mood affects both alike.
// - "read_speed_ratio": a plain read of a 10 MB static file (open, size, read) over the time
//   serve_local_request takes to answer it and the GTK responder's body stream takes to give
//   every byte of it, as WebKit reads it (goal: at least 0.9). Both read into the same buffer,
//   made once, so neither pays for memory the other does not.
// - "write_ratio": write_atomically of 50 MB over writing the same bytes to a temporary file,
//   flushing it and renaming it over the target by hand (goal: at most 1.3). write_atomically also
//   flushes the folder after the rename; "write_ratio_durable" compares it with that done by hand.
// The flushes are what is measured: when /tmp is a tmpfs, point TMPDIR at a real disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/write_atomically.hpp"
#include "local/local_server.hpp"
#include "plain_replace.hpp"
#include "platform/gtk/scheme_responder.hpp"
#include "support/fake_platform.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qora::bench::plain_replace;

namespace {

fs::path make_bench_dir() {
  std::string pattern = (fs::temp_directory_path() / "qora-local-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file into `into`, which is large enough; the count read.
std::size_t plain_read(const fs::path& path, std::vector<char>& into) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) throw std::runtime_error("plain read failed");
  const auto size = static_cast<std::size_t>(info.st_size);
  std::size_t total = 0;
  while (total < size) {
    const ssize_t got = ::read(fd, into.data() + total, size - total);
    if (got <= 0) throw std::runtime_error("plain read failed");
    total += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return total;
}

// Reads an answer's body as WebKit does: from the stream the GTK responder makes of it.
std::size_t stream_read(qora::platform::SchemeResponse& response, std::vector<char>& into) {
  gint64 length = 0;
  GInputStream* stream = qora::gtk::response_body_stream(response, length);
  if (!stream) throw std::runtime_error("no body stream");
  gsize total = 0;
  const gboolean read = g_input_stream_read_all(stream, into.data(), static_cast<gsize>(length),
                                                &total, nullptr, nullptr);
  g_object_unref(stream);
  if (!read) throw std::runtime_error("stream read failed");
  return total;
}

double micros_per_iteration(Clock::duration d, const benchmark::State& state) {
  return std::chrono::duration<double, std::micro>(d).count() /
         static_cast<double>(state.iterations());
}

void BM_ServeStaticFileAgainstPlainRead(benchmark::State& state) {
  qora::fake::FakeApp app;
  const fs::path standalone = app.resources / "standalone";
  write_file(standalone / "pages" / "home.html", "<p>accueil</p>");
  const fs::path file = standalone / "static" / "classeur.wasm";
  write_file(file, pattern_bytes(10 * 1000 * 1000));

  std::vector<char> sink(10 * 1000 * 1000);
  Clock::duration serve_time{};
  Clock::duration read_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto responder = std::make_shared<qora::fake::RecordingResponder>();
    qora::local::serve_local_request(
        app,
        qora::platform::SchemeRequest{.method = "GET",
                                      .uri = "qora-local://localhost/static/classeur.wasm",
                                      .webview_label = "local",
                                      .webview_url = "qora-local://localhost/dalvor/local/vantrel/"},
        responder);
    if (!responder->response) {
      state.SkipWithError("the static file was not answered");
      break;
    }
    const std::size_t served = stream_read(*responder->response, sink);
    responder.reset();
    const auto t1 = Clock::now();
    const std::size_t read = plain_read(file, sink);
    const auto t2 = Clock::now();
    if (served != sink.size() || read != sink.size()) {
      state.SkipWithError("the static file was not served whole");
      break;
    }
    benchmark::DoNotOptimize(sink.data());
    serve_time += t1 - t0;
    read_time += t2 - t1;
  }
  state.counters["serve_us"] = micros_per_iteration(serve_time, state);
  state.counters["read_us"] = micros_per_iteration(read_time, state);
  state.counters["read_speed_ratio"] =
      micros_per_iteration(read_time, state) / micros_per_iteration(serve_time, state);
}
BENCHMARK(BM_ServeStaticFileAgainstPlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteAtomicallyAgainstCopyFlushRename(benchmark::State& state) {
  const fs::path dir = make_bench_dir();
  for (const char* sub : {"atomic", "plain", "durable"}) fs::create_directory(dir / sub);
  const std::string bytes = pattern_bytes(50 * 1000 * 1000);
  Clock::duration atomic_time{};
  Clock::duration plain_time{};
  Clock::duration durable_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!qora::files::write_atomically(dir / "atomic" / "classeur.xlsx", bytes).ok()) {
      state.SkipWithError("write_atomically failed");
      break;
    }
    const auto t1 = Clock::now();
    plain_replace(dir / "plain" / "classeur.xlsx", dir / "plain" / "classeur.xlsx.tmp", bytes,
                  false);
    const auto t2 = Clock::now();
    plain_replace(dir / "durable" / "classeur.xlsx", dir / "durable" / "classeur.xlsx.tmp",
                  bytes, true);
    const auto t3 = Clock::now();
    atomic_time += t1 - t0;
    plain_time += t2 - t1;
    durable_time += t3 - t2;
  }
  state.counters["atomic_ms"] = micros_per_iteration(atomic_time, state) / 1000;
  state.counters["plain_ms"] = micros_per_iteration(plain_time, state) / 1000;
  state.counters["write_ratio"] =
      micros_per_iteration(atomic_time, state) / micros_per_iteration(plain_time, state);
  state.counters["write_ratio_durable"] =
      micros_per_iteration(atomic_time, state) / micros_per_iteration(durable_time, state);
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteAtomicallyAgainstCopyFlushRename)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
