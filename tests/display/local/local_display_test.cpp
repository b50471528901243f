// A real page of the local mode, served by serve_local_request through the GTK backend, fetches a
// static file, reads its registered document with "lire" and writes it back with "ecrire"; then a
// page of another origin tries the same calls without an Origin header and is refused. One
// GtkApplication runs per process, so this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/app_paths.hpp"
#include "platform/gtk/gtk_backend.hpp"

using namespace qora::platform;
using json = nlohmann::json;

namespace {

const char* const kLocalPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const report = (data) =>
  fetch('/__rapport__', { method: 'POST', body: JSON.stringify(data) });
(async () => {
  const out = {};
  try {
    const token = new URLSearchParams(location.search).get('fichier');
    out.static_text = await (await fetch('/static/donnees.txt')).text();
    const read = await fetch('/__fichier__/lire?jeton=' + token, { method: 'POST' });
    out.read = { status: read.status, nom: read.headers.get('X-QORA-Nom'),
                 jeton: read.headers.get('X-QORA-Jeton'), text: await read.text() };
    const written = await fetch('/__fichier__/ecrire?jeton=' + token,
                                { method: 'POST', body: 'x;y\n' });
    out.write = { status: written.status, body: await written.json() };
  } catch (e) {
    out.error = String(e);
  }
  await report(out);
})();
</script></body></html>)HTML";

// Served on the launcher's origin, which is not the local mode. no-cors POSTs carry no Origin.
const char* const kOtherPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const token = location.hash.slice(1);
  const base = 'qora-local://localhost/__fichier__/';
  const quiet = (p) => p.catch(() => null);
  await quiet(fetch(base + 'lire?jeton=' + token, { method: 'POST', mode: 'no-cors' }));
  await quiet(fetch(base + 'ecrire?jeton=' + token, { method: 'POST', mode: 'no-cors', body: 'pirate' }));
  await quiet(fetch('qora-local://localhost/__rapport__', { method: 'POST', mode: 'no-cors', body: '{}' }));
})();
</script></body></html>)HTML";

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Passes the answer on and keeps its status for the test.
class WatchingResponder : public SchemeResponder {
 public:
  WatchingResponder(SchemeResponderPtr inner, std::function<void(int)> seen)
      : inner_(std::move(inner)), seen_(std::move(seen)) {}
  void respond(SchemeResponse response) override {
    seen_(response.status);
    inner_->respond(std::move(response));
  }

 private:
  SchemeResponderPtr inner_;
  std::function<void(int)> seen_;
};

AppContext context_for(const std::string& identifier) {
  static const std::string icon(32 * 32 * 4, '\x7f');
  AppContext context;
  context.product_name = "Essai local";
  context.identifier = identifier;
  context.version = "1.0.0";
  context.launcher_scheme = "qora-test-app";
  context.launcher_host = "localhost";
  context.launcher_asset = [](std::string_view path) -> std::optional<SchemeResponse> {
    if (path != "/autre.html") return std::nullopt;
    return SchemeResponse{.status = 200, .content_type = "text/html; charset=utf-8", .body = kOtherPage};
  };
  context.window_icon_rgba = icon;
  return context;
}

}  // namespace

TEST(LocalModeDisplay, ALocalPageReadsAndWritesItsDocumentAndAnotherOriginIsRefused) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const auto resources = qora::gtk::resource_dir_for(qora::gtk::current_executable());
  const auto standalone = resources / "standalone";
  std::filesystem::remove_all(standalone);
  write_file(standalone / "pages" / "home.html", kLocalPage);
  write_file(standalone / "static" / "donnees.txt", "données statiques");
  const auto work = resources / ("work-" + std::to_string(::getpid()));
  const auto document = work / "classeur.csv";
  write_file(document, "a;b\n");

  std::mutex mutex;
  json local_report;
  std::vector<int> other_statuses;
  std::string document_after_other;
  bool timed_out = false;

  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  const std::string token = qora::files::register_file(*files, document);

  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    if (request.uri.find("/__rapport__") != std::string::npos) {
      // A body is read away from the main thread, which only hands its pieces over.
      App* on = &app;
      std::thread([&, on, request = std::move(request), responder] {
        std::string body = read_whole_body(request.body, 1 << 20).value_or("");
        responder->respond(SchemeResponse{.status = 204});
        on->run_on_main([&, on, label = request.webview_label, body = std::move(body)] {
          App& app = *on;
          if (label == "local") {
            {
              std::lock_guard lock(mutex);
              local_report = json::parse(body, nullptr, false);
            }
            auto other = app.build_window(WindowOptions{
                .label = "autre", .url = "qora-test-app://localhost/autre.html#" + token, .title = "Autre"});
            if (!other) app.exit(4);
          } else {
            std::lock_guard lock(mutex);
            document_after_other = read_file(document);
            app.exit(0);
          }
        });
      }).detach();
      return;
    }
    if (request.webview_label == "autre") {
      responder = std::make_shared<WatchingResponder>(std::move(responder), [&](int status) {
        std::lock_guard lock(mutex);
        other_statuses.push_back(status);
      });
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->setup([&](App& app) -> qora::Status {
    app.start_timer(std::chrono::seconds(40), [&] {
      timed_out = true;
      app.exit(3);
    });
    auto window = app.build_window(WindowOptions{
        .label = "local",
        .url = "qora-local://localhost/dalvor/local/vantrel/?fichier=" + token,
        .title = "Local"});
    if (!window) return window.error();
    return qora::success();
  });
  ASSERT_TRUE(builder->build(context_for("org.qora.essai.local" + std::to_string(::getpid()))).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  std::filesystem::remove_all(standalone);
  const std::string final_bytes = read_file(document);
  std::filesystem::remove_all(work);

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(local_report.value("error", ""), "");
  EXPECT_EQ(local_report["static_text"], "données statiques");
  EXPECT_EQ(local_report["read"]["status"], 200);
  EXPECT_EQ(local_report["read"]["nom"], "classeur.csv");
  EXPECT_EQ(local_report["read"]["jeton"], token);
  EXPECT_EQ(local_report["read"]["text"], "a;b\n");
  EXPECT_EQ(local_report["write"]["status"], 200);
  EXPECT_EQ(local_report["write"]["body"],
            (json{{"dossier", work.string()}, {"jeton", token}, {"nom", "classeur.csv"}}));
  // The other origin's calls reached the scheme and were all refused.
  EXPECT_EQ(other_statuses, (std::vector<int>{403, 403}));
  EXPECT_EQ(document_after_other, "x;y\n");
  EXPECT_EQ(final_bytes, "x;y\n");
}
