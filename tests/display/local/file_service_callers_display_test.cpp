// Who may use the file service, as a table: a local page and the frames it could hold (same
// origin, about:blank, srcdoc, data: and sandboxed frames, a frame of another origin), and a
// window of another origin, each read and write the registered document through the real GTK
// backend (the scheme server, the local server and the file service, without the application's
// navigation policy). Every call carries its row in the query ("ligne"), which the service ignores, so that
// the answer the scheme gave to each row can be checked. One GtkApplication runs per process, so
// this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "files/request_target.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;

namespace {

// Each caller reads, then writes "<row>" into the document, with a no-cors POST (which a page of
// any origin may send, and which carries no Origin header when it is same-origin); then tells
// the top page it is done.
const char* const kCallScript = R"JS(
async function callFileService(row, token) {
  const base = 'qora-local://localhost/__fichier__/';
  const quiet = (p) => p.catch(() => null);
  await quiet(fetch(base + 'lire?ligne=' + row + '&jeton=' + token, { method: 'POST', mode: 'no-cors' }));
  await quiet(fetch(base + 'ecrire?ligne=' + row + '&jeton=' + token, { method: 'POST', mode: 'no-cors', body: row }));
  (window.top === window ? window : window.parent).postMessage('fini:' + row, '*');
}
)JS";

std::string local_page() {
  return std::string(R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>)HTML") + kCallScript + R"HTML(
const token = new URLSearchParams(location.search).get('fichier');
const framed = (row, attributes) => {
  const frame = document.createElement('iframe');
  for (const [k, v] of Object.entries(attributes)) frame.setAttribute(k, v);
  document.body.appendChild(frame);
  return frame;
};
const script = (row) => '<script>' + callFileService.toString() + ';callFileService("' + row + '","' + token + '")</scr' + 'ipt>';
const rows = ['page-locale', 'cadre-meme-origine', 'cadre-srcdoc', 'cadre-about-blank', 'cadre-data',
              'cadre-sandbox', 'cadre-autre-origine'];
const done = new Set();
window.addEventListener('message', (event) => {
  if (typeof event.data !== 'string' || !event.data.startsWith('fini:')) return;
  done.add(event.data.slice(5));
  if (rows.every((r) => done.has(r))) fetch('/__rapport__', { method: 'POST', body: '{}' });
});
(async () => {
  await callFileService('page-locale', token);
  framed('cadre-meme-origine', { src: '/static/cadre.html#' + token });
  framed('cadre-srcdoc', { srcdoc: script('cadre-srcdoc') });
  const blank = framed('cadre-about-blank', { src: 'about:blank' });
  blank.contentWindow.eval(callFileService.toString());
  blank.contentWindow.callFileService('cadre-about-blank', token);
  framed('cadre-data', { src: 'data:text/html,' + encodeURIComponent(script('cadre-data')) });
  framed('cadre-sandbox', { sandbox: 'allow-scripts', srcdoc: script('cadre-sandbox') });
  framed('cadre-autre-origine', { src: 'qora-test-app://localhost/autre.html#cadre-autre-origine:' + token });
})();
</script></body></html>)HTML";
}

std::string same_origin_frame() {
  return std::string(R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>)HTML") +
         kCallScript + R"HTML(callFileService('cadre-meme-origine', location.hash.slice(1));</script></body></html>)HTML";
}

// Served on the launcher's origin: a frame in the local page, or a window of its own.
std::string other_origin_page() {
  return std::string(R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>)HTML") +
         kCallScript + R"HTML(
const [row, token] = location.hash.slice(1).split(':');
callFileService(row, token).then(() => {
  if (window.top === window) fetch('qora-local://localhost/__rapport__?fenetre=1', { method: 'POST', mode: 'no-cors', body: '{}' });
});
</script></body></html>)HTML";
}

}  // namespace

TEST(FileServiceCallers, TheLocalOriginIsServedAndAnotherOriginsWindowRefused) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", local_page());
  folder.add("static/cadre.html", same_origin_frame());
  const auto work = folder.work();
  const auto document = work / "classeur.csv";
  write_file(document, "a;b\n");

  std::mutex mutex;
  // Row -> the statuses of its read and its write, in the order answered.
  std::map<std::string, std::vector<int>> answers;
  std::string document_after_local_rows;
  bool timed_out = false;
  int reports = 0;

  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  const std::string token = qora::files::register_file(*files, document);

  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    const auto target = qora::files::split_request_uri(request.uri);
    if (target.path == "/__rapport__") {
      responder->respond(SchemeResponse{.status = 204});
      std::lock_guard lock(mutex);
      if (++reports == 1) {
        // Every frame of the local page has called: now a window of another origin.
        document_after_local_rows = read_file(document);
        auto other = app.build_window(WindowOptions{
            .label = "autre", .url = "qora-test-app://localhost/autre.html#fenetre-autre-origine:" + token,
            .title = "Autre"});
        if (!other) app.exit(4);
      } else {
        app.exit(0);
      }
      return;
    }
    const std::string row = qora::files::query_param(target.query, "ligne");
    if (!row.empty()) {
      responder = std::make_shared<WatchingResponder>(std::move(responder), [&, row](int status) {
        std::lock_guard lock(mutex);
        answers[row].push_back(status);
      });
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->setup([&](App& app) {
    return open_local_window(app, "?fichier=" + token, std::chrono::seconds(60), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai des appelants", "org.qora.essai.appelants",
                                          launcher_page_at("/autre.html", other_origin_page())))
                  .ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  const std::string final_bytes = read_file(document);

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  // What each caller must get for its read and its write: the local origin is served, in the
  // page and in the frames that share its origin; another origin is refused in a window of its
  // own.
  const std::map<std::string, std::vector<int>> must{
      {"page-locale", {200, 200}},
      {"cadre-meme-origine", {200, 200}},
      {"cadre-srcdoc", {200, 200}},
      {"cadre-about-blank", {200, 200}},
      {"fenetre-autre-origine", {403, 403}},
  };
  for (const auto& [row, statuses] : must) {
    const auto found = answers.find(row);
    EXPECT_EQ(found == answers.end() ? std::vector<int>{} : found->second, statuses) << row;
  }
  // Known gap: an opaque or foreign origin framed inside a local page must be refused too, but
  // the service cannot tell it from its top page: WebKitGTK hands custom-scheme requests no
  // "Origin" header (only "Referer", which a page may drop), and the caller's web view shows the
  // local page. Until the backend names the calling frame, the navigation policy of the local
  // windows is what keeps such frames out. The rows are printed so that the day they turn to
  // refusals is seen.
  for (const std::string row : {"cadre-data", "cadre-sandbox", "cadre-autre-origine"}) {
    const auto found = answers.find(row);
    const auto statuses = found == answers.end() ? std::vector<int>{} : found->second;
    std::string text;
    for (int status : statuses) text += " " + std::to_string(status);
    std::printf("known gap, framed in the local page: %s answered%s\n", row.c_str(), text.c_str());
  }
  // Every refused caller left the document as the local callers wrote it.
  EXPECT_EQ(final_bytes, document_after_local_rows);
  EXPECT_NE(final_bytes, "fenetre-autre-origine");
}
