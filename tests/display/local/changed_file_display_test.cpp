// A real page of the local mode reads documents ("lire"), static files and a font while another
// program changes them: each file is cut in place, or grown at its end, just after its answer was
// announced and before WebKit reads its bytes. The page gets exactly the announced bytes of a
// grown file, and a failed read, never a short success, for a cut one. One GtkApplication runs
// per process, so this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "office_fonts/office_fonts.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = 2 * 1024 * 1024;

const char* const kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
// What the page gets of one answer: its status and its bytes, or how the read failed.
async function take(url, init) {
  let answer;
  try {
    answer = await fetch(url, init);
  } catch (e) {
    return { fetch_error: String(e) };
  }
  try {
    const bytes = new Uint8Array(await answer.arrayBuffer());
    return { status: answer.status, length: bytes.length,
             others: bytes.filter((b) => b !== 97).length };
  } catch (e) {
    return { status: answer.status, body_error: String(e) };
  }
}
(async () => {
  const tokens = new URLSearchParams(location.search);
  const read = (token) => take('/__fichier__/lire?jeton=' + token, { method: 'POST' });
  const out = {};
  out.document_cut = await read(tokens.get('coupe'));
  out.document_grown = await read(tokens.get('allonge'));
  out.static_cut = await take('/static/coupe.bin');
  out.static_grown = await take('/static/allonge.bin');
  out.font_cut = await take('/__polices__/0');
  await fetch('/__rapport__', { method: 'POST', body: JSON.stringify(out) });
})();
</script></body></html>)HTML";

// Passes the answer on, after changing its file on disk when the answer carries the file's
// descriptor: the size is announced, no byte is read yet.
class ChangingResponder : public SchemeResponder {
 public:
  ChangingResponder(SchemeResponderPtr inner, std::function<void()> change)
      : inner_(std::move(inner)), change_(std::move(change)) {}
  void respond(SchemeResponse response) override {
    if (response.file_body) change_();
    inner_->respond(std::move(response));
  }

 private:
  SchemeResponderPtr inner_;
  std::function<void()> change_;
};

void cut(const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 4); }
void grow(const fs::path& path) {
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(kSize / 2, 'b');
}

// A failed read as the page sees it: the fetch rejects, or its body does.
bool failed(const json& taken) { return taken.contains("fetch_error") || taken.contains("body_error"); }

}  // namespace

TEST(ChangedFileDisplay, AFileCutWhileReadFailsTheReadAndAGrownOneGivesTheAnnouncedBytes) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", kPage);
  const std::string bytes(kSize, 'a');
  folder.add("static/coupe.bin", bytes);
  folder.add("static/allonge.bin", bytes);
  const auto work = folder.work();
  write_file(work / "coupe.csv", bytes);
  write_file(work / "allonge.csv", bytes);
  const auto fonts = work / "polices";
  fs::create_directories(fonts);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", fonts / "Dalvor.ttf");

  auto files = std::make_shared<qora::files::Files>(work / "fichiers.json");
  const std::string cut_token = qora::files::register_file(*files, work / "coupe.csv");
  const std::string grown_token = qora::files::register_file(*files, work / "allonge.csv");

  // What each request changes, by the part of its URI that names the file.
  const std::map<std::string, std::function<void()>> changes{
      {"jeton=" + cut_token, [&] { cut(work / "coupe.csv"); }},
      {"jeton=" + grown_token, [&] { grow(work / "allonge.csv"); }},
      {"/static/coupe.bin", [&] { cut(folder.standalone() / "static/coupe.bin"); }},
      {"/static/allonge.bin", [&] { grow(folder.standalone() / "static/allonge.bin"); }},
      {"/__polices__/0", [&] { cut(fonts / "Dalvor.ttf"); }},
  };
  std::mutex mutex;
  std::set<std::string> changed;
  json report;
  bool timed_out = false;

  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    if (is_report(request)) {
      take_report(app, std::move(request), std::move(responder),
                  [&](App& app, const std::string&, const std::string& body) {
                    std::lock_guard lock(mutex);
                    report = json::parse(body, nullptr, false);
                    app.exit(0);
                  });
      return;
    }
    for (const auto& [key, change] : changes) {
      if (request.uri.find(key) != std::string::npos) {
        responder = std::make_shared<ChangingResponder>(std::move(responder), [&, key, change] {
          change();
          std::lock_guard lock(mutex);
          changed.insert(key);
        });
      }
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->manage(std::make_shared<qora::office_fonts::FontIndex>(std::vector<fs::path>{fonts}),
                  "FontIndex");
  builder->setup([&](App& app) {
    return open_local_window(app, "?coupe=" + cut_token + "&allonge=" + grown_token,
                             std::chrono::seconds(60), timed_out);
  });
  ASSERT_TRUE(builder->build(test_context("Essai fichiers changés", "org.qora.essai.changes")).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  for (const auto& [key, _] : changes) EXPECT_TRUE(changed.contains(key)) << key;
  for (const char* grown : {"document_grown", "static_grown"}) {
    SCOPED_TRACE(grown);
    EXPECT_EQ(report[grown].value("status", 0), 200) << report[grown];
    EXPECT_EQ(report[grown].value("length", 0u), kSize) << "exactly the announced bytes";
    EXPECT_EQ(report[grown].value("others", -1), 0) << "none of the bytes added meanwhile";
  }
  for (const char* cut_one : {"document_cut", "static_cut", "font_cut"}) {
    SCOPED_TRACE(cut_one);
    EXPECT_TRUE(failed(report[cut_one])) << "the page sees a failed read: " << report[cut_one];
  }
}
