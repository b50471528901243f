// The connection probe against curl making the same request to the same local TLS server with the
// same authorities. The rounds alternate, a probe then a curl request, so that the machine's
// mood weighs on both alike. Both count the whole request (the probe's call, client set-up
// included; curl's transfer on a handle made once) and both make a new connection with a full
// TLS handshake every time. Both read their authorities once, before the timed rounds: the
// probe parses them into its trust store, curl loads its trust file in a warm-up transfer and
// keeps it in its certificate cache. The curl command, a process per request (trust file and
// all), is shown beside them for reference.
//
// Usage: probe_vs_curl [rounds] [curl executable]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "probe/probe.hpp"
#include "probe/trust_bundle.hpp"
#include "test_tls_server.hpp"
#include "util/url.hpp"

extern char** environ;

namespace {

using namespace qora::probe;
using Clock = std::chrono::steady_clock;

const std::string kDocument = R"({"service":"qora-web","reachable":true,"backend_reachable":true})";

struct Timing {
  double total_ms = 0;
  double head_ms = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs curl and reads its own time measures, one line per transfer; nothing when it fails.
std::vector<Timing> run_curl(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(out[0]);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::vector<Timing> timings;
  std::istringstream lines(text);
  for (double head = 0, total = 0; lines >> head >> total;) {
    timings.push_back(Timing{.total_ms = total * 1000, .head_ms = head * 1000});
  }
  return timings;
}

struct Comparison {
  const char* name;
  std::string anchors_pem;
};

void print(const char* who, const std::vector<Timing>& timings) {
  std::vector<double> totals, heads;
  for (const auto& t : timings) {
    totals.push_back(t.total_ms);
    heads.push_back(t.head_ms);
  }
  std::printf("  %-34s whole request %7.2f ms   head %7.2f ms\n", who, median(totals),
              median(heads));
}

double median_total(const std::vector<Timing>& timings) {
  std::vector<double> totals;
  for (const auto& t : timings) totals.push_back(t.total_ms);
  return median(totals);
}

int compare(const Comparison& comparison, int rounds, const std::string& curl) {
  using qora::probe::testing::kTestHost;
  qora::probe::testing::TestAuthority authority("QORA Bench Root");
  qora::probe::testing::TlsServer server(
      authority.issue(kTestHost),
      {.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                "Content-Length: " + std::to_string(kDocument.size()) + "\r\n\r\n" + kDocument});
  const std::string port = std::to_string(server.port());
  const std::string address = "https://" + std::string(kTestHost) + ":" + port + "/";
  const std::string anchors = comparison.anchors_pem + authority.certificate_pem();
  const std::string anchors_file = "/tmp/probe-bench-" + std::to_string(getpid()) + ".pem";
  std::ofstream(anchors_file) << anchors;
  constexpr int kWarmUp = 3;

  // Parsed once, as the program parses its compiled-in authorities once.
  const auto server_url = *qora::url::parse(address);
  const ProbeOptions options{.trust_anchors = TrustStore::from_pem(anchors),
                             .resolve = {std::string(kTestHost) + ":" + port + ":127.0.0.1"}};
  const std::string discovery = address + "mobile/setup/";

  // One curl handle for every request; its certificate cache keeps the trust file loaded by the
  // warm-up transfers, while every request still makes a new connection and a full handshake.
  CURL* handle = curl_easy_init();
  curl_slist* resolve =
      curl_slist_append(nullptr, (std::string(kTestHost) + ":" + port + ":127.0.0.1").c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(handle, CURLOPT_URL, discovery.c_str());
  curl_easy_setopt(handle, CURLOPT_CAINFO, anchors_file.c_str());
  // The cache keeps a trust file's store only when no folder of authorities is searched too.
  curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
  curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kProbeUserAgent).c_str());
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                   +[](char*, size_t size, size_t count, void*) { return size * count; });

  std::vector<Timing> by_probe;
  std::vector<Timing> by_curl;
  bool failed = false;
  for (int round = -kWarmUp; round < rounds && !failed; ++round) {
    const auto started = Clock::now();
    Diagnostic d = probe_server_address(server_url, std::chrono::seconds(10), options);
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!d.fully_ok()) {
      std::fprintf(stderr, "probe failed: %s\n", d.message.c_str());
      failed = true;
      break;
    }
    const auto curl_started = Clock::now();
    const CURLcode sent = curl_easy_perform(handle);
    const double curl_total =
        std::chrono::duration<double, std::milli>(Clock::now() - curl_started).count();
    double head = 0;
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME, &head);
    if (sent != CURLE_OK) {
      std::fprintf(stderr, "curl failed: %s\n", curl_easy_strerror(sent));
      failed = true;
      break;
    }
    if (round < 0) continue;
    by_probe.push_back({total, static_cast<double>(d.latency_ms)});
    by_curl.push_back({curl_total, head * 1000});
  }
  curl_easy_cleanup(handle);
  curl_slist_free_all(resolve);
  curl_slist_free_all(headers);
  if (failed) {
    std::remove(anchors_file.c_str());
    return 2;
  }

  // The same request as a command, a process per request, as a user would type it.
  std::vector<std::string> command = {
      curl, "-sS", "--http1.1", "--proto", "=https", "--max-time", "10", "--no-sessionid",
      "-H", "Accept: application/json", "-A", std::string(kProbeUserAgent),
      "--cacert", anchors_file, "--resolve", std::string(kTestHost) + ":" + port + ":127.0.0.1",
      "-w", "%{time_starttransfer} %{time_total}\n", "-o", "/dev/null", discovery};
  std::vector<Timing> by_curl_processes;
  for (int round = 0; round < std::min(rounds, 20); ++round) {
    auto one = run_curl(command);
    if (one.size() == 1) by_curl_processes.push_back(one.front());
  }
  std::remove(anchors_file.c_str());
  if (by_curl_processes.empty()) {
    std::fprintf(stderr, "curl failed\n");
    return 2;
  }
  const double ratio = median_total(by_probe) / median_total(by_curl);
  std::printf("%s, %d rounds (medians)\n", comparison.name, rounds);
  print("probe (head in whole ms)", by_probe);
  print("curl, one handle, interleaved", by_curl);
  print("curl, a process per request", by_curl_processes);
  std::printf("  ratio probe / curl: %.2fx (goal 1.10x: %s)\n", ratio,
              ratio <= 1.10 ? "met" : "missed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::string curl = argc > 2 ? argv[2] : "curl";
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy"}) unsetenv(name);
  const Comparison comparisons[] = {
      {"test authority only", ""},
      {"compiled-in authorities + test authority", std::string(compiled_trust_anchors())},
  };
  for (const auto& comparison : comparisons) {
    if (int failed = compare(comparison, rounds, curl)) return failed;
  }
  return 0;
}
