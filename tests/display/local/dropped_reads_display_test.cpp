// A real local page asks for 2,000 reads of a 5 MB document and drops every one of them (it
// aborts the fetches) before their answers are ready, as a page with a bug in a loop, or a slow
// disk, would make happen. The answers that come afterwards are given up: their files are closed
// at once, the process's memory stays where it was, and the page's next request is answered at
// once. One GtkApplication runs per process, so this file holds a single test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "util/open_files_limit.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int kReads = 2000;

// A sanitizer keeps memory of its own beside the program's (freed blocks held back, shadow
// memory): the resident memory tells nothing about the program's then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryTellsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMemoryTellsTheProgramsOwn = false;
#else
constexpr bool kMemoryTellsTheProgramsOwn = true;
#endif
#else
constexpr bool kMemoryTellsTheProgramsOwn = true;
#endif
constexpr std::size_t kDocumentSize = 5 * 1024 * 1024;

// The page waits until the application has every read, drops them all, says so, and then times
// one more request.
std::string page() {
  return R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));
(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const reads = new AbortController();
  for (let i = 0; i < )HTML" +
         std::to_string(kReads) + R"HTML(; i++) {
    fetch('/__fichier__/lire?jeton=' + token, { method: 'POST', signal: reads.signal })
      .then((r) => r.arrayBuffer()).catch(() => {});
  }
  while (Number(await (await fetch('/__recues__', { cache: 'no-store' })).text()) < )HTML" +
         std::to_string(kReads) + R"HTML() await pause(20);
  reads.abort();
  await pause(500);
  await fetch('/__abandon__', { method: 'POST' });
  await pause(2000);
  const started = performance.now();
  const etat = await fetch('/__fichier__/etat?modifie=1', { method: 'POST' });
  const waited = Math.round(performance.now() - started);
  fetch('/__rapport__', { method: 'POST', body: JSON.stringify({ etat: etat.status, waited }) });
})();
</script></body></html>)HTML";
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Resident memory of the process, in MiB.
long resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// The answers of the reads, held back until the page has dropped them all.
class HeldAnswers {
 public:
  void hold(SchemeResponderPtr responder, SchemeResponse response) {
    std::lock_guard lock(mutex_);
    if (released_) {
      responder->respond(std::move(response));
      return;
    }
    held_.emplace_back(std::move(responder), std::move(response));
  }
  void release() {
    std::vector<std::pair<SchemeResponderPtr, SchemeResponse>> held;
    {
      std::lock_guard lock(mutex_);
      released_ = true;
      held.swap(held_);
    }
    for (auto& [responder, response] : held) responder->respond(std::move(response));
  }

 private:
  std::mutex mutex_;
  bool released_ = false;
  std::vector<std::pair<SchemeResponderPtr, SchemeResponse>> held_;
};

class HoldingResponder : public SchemeResponder {
 public:
  HoldingResponder(SchemeResponderPtr inner, HeldAnswers& held) : inner_(std::move(inner)), held_(held) {}
  void respond(SchemeResponse response) override { held_.hold(std::move(inner_), std::move(response)); }

 private:
  SchemeResponderPtr inner_;
  HeldAnswers& held_;
};

}  // namespace

TEST(DroppedReadsDisplay, AnswersThePageDroppedCloseTheirFilesAtOnceAndHoldNothingUp) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Every read holds its document open until the page drops it: the program raises its limit of
  // open files at start for such bursts, and so does this test, which plays the program.
  qora::raise_open_files_limit();

  const StandaloneFolder folder;
  folder.add("pages/home.html", page());
  const auto work = folder.work();
  write_file(work / "classeur.csv", std::string(kDocumentSize, 'a'));
  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  const std::string token = qora::files::register_file(*files, work / "classeur.csv");

  std::mutex mutex;
  json report;
  bool timed_out = false;
  int reads_received = 0;  // main thread
  HeldAnswers held;
  std::size_t descriptors_before = 0;
  long memory_before = 0;
  std::size_t descriptors_held = 0;
  std::size_t descriptors_after = 0;
  long memory_after = 0;

  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    if (request.uri.find("/__recues__") != std::string::npos) {
      responder->respond(SchemeResponse{.status = 200,
                                        .content_type = "text/plain",
                                        .headers = {{"Cache-Control", "no-store"}},
                                        .body = std::to_string(reads_received)});
      return;
    }
    if (request.uri.find("/__abandon__") != std::string::npos) {
      descriptors_held = open_descriptors();
      held.release();
      responder->respond(SchemeResponse{.status = 204});
      return;
    }
    if (is_report(request)) {
      take_report(app, std::move(request), std::move(responder),
                  [&](App& app, const std::string&, const std::string& body) {
                    std::lock_guard lock(mutex);
                    report = json::parse(body, nullptr, false);
                    descriptors_after = open_descriptors();
                    memory_after = resident_mib();
                    app.exit(0);
                  });
      return;
    }
    if (request.uri.find("/__fichier__/lire") != std::string::npos) {
      if (++reads_received == 1) {
        descriptors_before = open_descriptors();
        memory_before = resident_mib();
      }
      responder = std::make_shared<HoldingResponder>(std::move(responder), held);
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->setup([&](App& app) {
    return open_local_window(app, "?fichier=" + token, std::chrono::seconds(240), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai lectures abandonnées", "org.qora.essai.abandon")).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(reads_received, kReads);
  EXPECT_GE(descriptors_held, descriptors_before + kReads) << "every read had its file open";
  EXPECT_LE(descriptors_after, descriptors_before + 50)
      << "two seconds after the page dropped the reads; with them held: " << descriptors_held;
  if (kMemoryTellsTheProgramsOwn) {
    EXPECT_LE(memory_after, memory_before + 200) << "MiB resident when the first read arrived: "
                                                 << memory_before;
  }
  EXPECT_EQ(report["etat"], 200);
  EXPECT_LE(report["waited"].get<int>(), 1000) << "ms the next request waited";
}
