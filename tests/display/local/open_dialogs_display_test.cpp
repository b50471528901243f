// A real local page asks for 200 choosers at once, "ouvrir" and "enregistrer-sous" in turn, as a
// page with a bug in a loop would: one chooser waits for the user, every other request is answered
// at once as a cancelled dialog, and the same page's "etat" and "lire" are still answered: the
// chooser holds no thread that another request needs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;

namespace {

// The page sends 200 chooser requests, with "ouvrir" for even i and "enregistrer-sous" for odd i,
// and counts the answers by status. After 199 answers it calls "etat", then "lire" with the token
// from its query, and posts the whole tally to "/__rapport__".
const char* const kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const choosers = {};
  let answered = 0;
  // Every chooser asked but the one shown is answered while that one waits for the user.
  await new Promise((allButOne) => {
    for (let i = 0; i < 200; i++) {
      const chooser = i % 2 ? '/__fichier__/enregistrer-sous?nom=copie.csv' : '/__fichier__/ouvrir';
      fetch(chooser, { method: 'POST', body: 'copie' })
        .then((r) => String(r.status), () => 'échec')
        .then((status) => {
          choosers[status] = (choosers[status] || 0) + 1;
          if (++answered === 199) allButOne();
        });
    }
  });
  const out = {
    choosers,
    etat: (await fetch('/__fichier__/etat?modifie=1', { method: 'POST' })).status,
    lire: (await fetch('/__fichier__/lire?jeton=' + token, { method: 'POST' })).status,
  };
  fetch('/__rapport__', { method: 'POST', body: JSON.stringify(out) });
})();
</script></body></html>)HTML";

// Counts file-chooser dialogs that are visible right now, so a hidden chooser is not counted. Only
// the list returned by gtk_window_list_toplevels is freed here, not the windows in it.
int open_file_dialogs() {
  int count = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) {
      ++count;
    }
  }
  g_list_free(toplevels);
  return count;
}

}  // namespace

TEST(OpenDialogsDisplay, TwoHundredChoosersAskedAtOnceShowOneAndLeaveTheOtherRequestsAnswering) {
  // Without an X display GTK cannot open windows, so the test is skipped rather than failed.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", kPage);
  const auto work = folder.work();
  write_file(work / "classeur.csv", "a;b\n");

  std::mutex mutex;
  json report;
  int dialogs_when_reported = -1;
  bool timed_out = false;

  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  // The page gets this token as "?fichier=" and sends it back as "jeton" to "lire". That call
  // returns 200 only if the registration made here is still known.
  const std::string token = qora::files::register_file(*files, work / "classeur.csv");

  // Runs when the page posts its report. It counts the dialogs while the single chooser still
  // waits, then exits with 0 so that run() returns. The parse does not throw, so a malformed body
  // fails the checks below instead of aborting the test.
  const auto on_report = [&](App& app, const std::string&, const std::string& body) {
    std::lock_guard lock(mutex);
    report = json::parse(body, nullptr, false);
    dialogs_when_reported = open_file_dialogs();
    app.exit(0);
  };
  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", local_scheme_with_report(on_report));
  builder->manage(files, "Files");
  builder->setup([&](App& app) {
    // If the page does not report within 60 seconds, timed_out is set, which the check below
    // catches.
    return open_local_window(app, "?fichier=" + token, std::chrono::seconds(60), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai dialogues", "org.qora.essai.dialogues")).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  // Takes the same mutex that on_report held while it wrote report and the dialog count.
  std::lock_guard lock(mutex);
  EXPECT_EQ(dialogs_when_reported, 1) << "the one chooser up waits for the user";
  // Of the 200 requests, one is still shown, so the other 199 must all have been answered with
  // 204.
  EXPECT_EQ(report["choosers"], json({{"204", 199}})) << "the others are cancelled at once";
  EXPECT_EQ(report["etat"], 200);
  EXPECT_EQ(report["lire"], 200);
}
