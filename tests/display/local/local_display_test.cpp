// A real page of the local mode, served by serve_local_request through the GTK backend, fetches a
// static file, reads its registered document with "lire" and writes it back with "ecrire"; then a
// page of another origin tries the same calls without an Origin header and is refused. One
// GtkApplication runs per process, so this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;

namespace {

// The page's one report is sent whether a step threw or not. Any failure shows up in "error", and
// the fields set before it are kept. The read's name and token come from response headers, and the
// write answers with JSON.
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

}  // namespace

// The local window reports first, and that report opens the other origin's window. The second
// report ends the run, so the two pages never run at the same time.
TEST(LocalModeDisplay, ALocalPageReadsAndWritesItsDocumentAndAnotherOriginIsRefused) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", kLocalPage);
  folder.add("static/donnees.txt", "données statiques");
  const auto work = folder.work();
  const auto document = work / "classeur.csv";
  // This is the content the read must return before the page overwrites it with "x;y\n".
  write_file(document, "a;b\n");

  std::mutex mutex;
  json local_report;
  std::vector<int> other_statuses;
  std::string document_after_other;
  bool timed_out = false;

  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  // The token goes to the page in its query and to the other page in the fragment of its URL.
  const std::string token = qora::files::register_file(*files, document);

  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    // The report's label tells the two windows apart. Any label other than "local" is the other
    // window, whose report comes only after its read and write have been answered.
    if (is_report(request)) {
      take_report(app, std::move(request), std::move(responder),
                  [&](App& app, const std::string& label, const std::string& body) {
                    std::lock_guard lock(mutex);
                    if (label != "local") {
                      // The document is read before exiting, so the check sees the bytes as the
                      // refused write left them.
                      document_after_other = read_file(document);
                      app.exit(0);
                      return;
                    }
                    local_report = json::parse(body, nullptr, false);
                    auto other = app.build_window(WindowOptions{
                        .label = "autre", .url = "qora-test-app://localhost/autre.html#" + token,
                        .title = "Autre"});
                    // If the window cannot be built, the run exits with 4, and the exit-code check
                    // fails.
                    if (!other) app.exit(4);
                  });
      return;
    }
    // The other page's no-cors answers are opaque to it, so the statuses are watched here instead.
    // Its report was taken above, so only its read and its write are recorded.
    if (request.webview_label == "autre") {
      responder = std::make_shared<WatchingResponder>(std::move(responder), [&](int status) {
        std::lock_guard lock(mutex);
        other_statuses.push_back(status);
      });
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->setup([&](App& app) {
    return open_local_window(app, "?fichier=" + token, std::chrono::seconds(40), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai local", "org.qora.essai.local",
                                          launcher_page_at("/autre.html", kOtherPage)))
                  .ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  // Read after run() returns, so the check covers everything the application did.
  const std::string final_bytes = read_file(document);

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
  // The write answers with the document's folder, its token and its name.
  EXPECT_EQ(local_report["write"]["body"],
            (json{{"dossier", work.string()}, {"jeton", token}, {"nom", "classeur.csv"}}));
  // The other origin's calls reached the scheme and were all refused.
  EXPECT_EQ(other_statuses, (std::vector<int>{403, 403}));
  // The local page's "x;y\n" is still there, so the other origin's "pirate" body was never
  // written.
  EXPECT_EQ(document_after_other, "x;y\n");
  EXPECT_EQ(final_bytes, "x;y\n");
}
