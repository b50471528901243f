// A real local page sends 10,000 saves of one document at once, as a page with a bug in a loop
// would: every save is answered, the document holds the last one the page sent, and the process
// keeps few threads throughout. One GtkApplication runs per process, so this file holds a single
// test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int kSaves = 10000;

// Each save sends its own number, so that the document tells which one was applied last.
std::string burst_page() {
  return R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const sent = [];
  for (let i = 0; i < )HTML" +
         std::to_string(kSaves) + R"HTML(; i++) {
    sent.push(fetch('/__fichier__/ecrire?jeton=' + token, { method: 'POST', body: String(i) })
      .then((r) => String(r.status), () => 'échec'));
  }
  const statuses = {};
  for (const status of await Promise.all(sent)) statuses[status] = (statuses[status] || 0) + 1;
  fetch('/__rapport__', { method: 'POST', body: JSON.stringify({ statuses }) });
})();
</script></body></html>)HTML";
}

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The most threads the process had at once, looked at every millisecond until it is stopped.
class ThreadWatch {
 public:
  ThreadWatch()
      : watcher_([this] {
          while (!stopped_) {
            const std::size_t now = thread_count();
            if (now > most_) most_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ThreadWatch() { stop(); }
  void stop() {
    stopped_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  std::size_t most() const { return most_; }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> most_{0};
  std::thread watcher_;
};

}  // namespace

TEST(BurstDisplay, TenThousandSavesAtOnceAreAllAnsweredInOrderWithFewThreads) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", burst_page());
  const auto work = folder.work();
  write_file(work / "classeur.csv", "avant");
  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  const std::string token = qora::files::register_file(*files, work / "classeur.csv");

  std::mutex mutex;
  json report;
  bool timed_out = false;
  std::size_t threads_before = 0;
  ThreadWatch watch;

  const auto on_report = [&](App& app, const std::string&, const std::string& body) {
    std::lock_guard lock(mutex);
    report = json::parse(body, nullptr, false);
    app.exit(0);
  };
  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", local_scheme_with_report(on_report));
  builder->manage(files, "Files");
  builder->setup([&](App& app) {
    threads_before = thread_count();
    return open_local_window(app, "?fichier=" + token, std::chrono::seconds(300), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai rafale", "org.qora.essai.rafale")).ok());
  const int code = builder->run([](App&, const RunEvent&) {});
  watch.stop();

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(report["statuses"], json({{"200", kSaves}})) << report;
  EXPECT_EQ(read_file(work / "classeur.csv"), std::to_string(kSaves - 1))
      << "the last save the page sent is the one the document keeps";
  // The toolkit, the engine and GIO keep threads of their own; the file service adds a few dozen
  // at most, whatever the burst.
  EXPECT_LE(watch.most(), threads_before + 64) << "threads before the burst: " << threads_before;
}
