// A real page of the local mode, served by serve_local_request through the GTK backend, links the
// Office font style sheet, fetches one font by the index written in the sheet and has WebKit load
// the face. The index is a fixture folder managed by the application. One GtkApplication runs per
// process, so this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "../../unit/office_fonts/fixture_fonts.hpp"
#include "local/local_server.hpp"
#include "office_fonts/office_fonts.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;

namespace {

// The page links the sheet, so that WebKit parses it into document.styleSheets, and also fetches
// it as text to compare byte for byte. The font URL is the first url("...") in the sheet. Each
// font-face rule is reduced to its family and any other rule to its text, so a family name that
// broke out of its rule would add a rule and could paint the html red. Two animation frames pass
// before the report, so the page has been painted when the screenshot is taken.
const char* const kFontPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/__polices__/office.css"></head>
<body style="margin:40px;background:#fff">
<p style="font:40px 'Dalvor Sans',serif">Polices Office 0Oo1lI</p>
<p style="font:40px serif">Polices Office 0Oo1lI</p>
<script>
(async () => {
  const out = {};
  try {
    const sheet = await fetch('/__polices__/office.css');
    out.sheet_type = sheet.headers.get('Content-Type');
    out.sheet = await sheet.text();
    const url = out.sheet.match(/url\("([^"]+)"\)/)[1];
    const font = await fetch(url);
    out.font = { url, status: font.status, type: font.headers.get('Content-Type'),
                 size: (await font.arrayBuffer()).byteLength };
    const faces = await document.fonts.load('40px "Dalvor Sans"');
    out.loaded_faces = faces.length;
    out.ready = document.fonts.check('40px "Dalvor Sans"');
    // Family names that hold a line feed or end in a backslash stay inside their own rule.
    const linked = [...document.styleSheets].find((s) => s.href && s.href.endsWith('office.css'));
    out.rules = [...linked.cssRules].map((r) =>
      r instanceof CSSFontFaceRule ? r.style.getPropertyValue('font-family') : r.cssText);
    out.background = getComputedStyle(document.documentElement).backgroundColor;
  } catch (e) {
    out.error = String(e);
  }
  requestAnimationFrame(() => requestAnimationFrame(() =>
    fetch('/__rapport__', { method: 'POST', body: JSON.stringify(out) })));
})();
</script></body></html>)HTML";

// What the page looked like, for a person to check, when the test run keeps its output.
void keep_screenshot() {
  // Without QORA_TEST_OUTPUT there is no screenshot. A failed capture only prints a line and never
  // fails the test.
  const char* output = std::getenv("QORA_TEST_OUTPUT");
  if (!output) return;
  const std::string command =
      std::string("import -window root '") + output + "/office_fonts_page.png'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot\n");
}

}  // namespace

// The report arrives on the scheme, a timer gives the screen time, and then the application exits,
// which ends run().
TEST(OfficeFontsDisplay, ALocalPageUsesTheStyleSheetAndOneFontByItsIndex) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", kFontPage);
  // The fonts are copied into the work folder, which is the only folder the FontIndex gets below.
  const auto fonts = folder.work() / "polices";
  std::filesystem::create_directories(fonts);
  // The expected sheet gives these three files the indexes 0, 1 and 2. The first yields two
  // families, the second a name holding a line feed, and the third a name ending in a backslash
  // beside a plain one.
  std::filesystem::copy_file(qora::test_fonts::fixture_fonts() / "light.ttf", fonts / "Dalvor.ttf");
  std::filesystem::copy_file(qora::test_fonts::fixture_fonts() / "line_feed.ttf", fonts / "Saut.ttf");
  std::filesystem::copy_file(qora::test_fonts::fixture_fonts() / "backslash.ttf", fonts / "Zbarre.ttf");

  std::mutex mutex;
  json report;
  bool timed_out = false;

  auto builder = qora::gtk::make_app_builder();
  // Only reports are taken here. The page, the sheet and the font all go to serve_local_request.
  builder->async_scheme(
      "qora-local", [&](App& app, SchemeRequest request, SchemeResponderPtr responder) {
        if (is_report(request)) {
          take_report(app, std::move(request), std::move(responder),
                      [&](App& app, const std::string&, const std::string& body) {
                        {
                          std::lock_guard lock(mutex);
                          // Parsed without exceptions, so a malformed body leaves a discarded
                          // value instead of throwing on the scheme thread.
                          report = json::parse(body, nullptr, false);
                        }
                        // A moment for the painted page to reach the screen.
                        app.start_timer(std::chrono::milliseconds(1500), [&app] {
                          keep_screenshot();
                          app.exit(0);
                        });
                      });
          return;
        }
        qora::local::serve_local_request(app, std::move(request), std::move(responder));
      });
  builder->manage(
      std::make_shared<qora::office_fonts::FontIndex>(std::vector<std::filesystem::path>{fonts}),
      "FontIndex");
  builder->setup([&](App& app) {
    // If the page never reports within 40 seconds, timed_out is set. The empty string means the
    // page gets no query.
    return open_local_window(app, "", std::chrono::seconds(40), timed_out, "Polices");
  });
  ASSERT_TRUE(builder->build(test_context("Essai polices", "org.qora.essai.polices")).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  // Read after the run, so it matches the bytes the page counted in the served font.
  const auto font_size = std::filesystem::file_size(fonts / "Dalvor.ttf");

  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);
  std::lock_guard lock(mutex);
  // An absent "error" reads as "", which is what a page that never threw reports.
  EXPECT_EQ(report.value("error", ""), "");
  EXPECT_EQ(report["sheet_type"], "text/css; charset=utf-8");
  // The whole sheet is checked against font_face_rule's own output. This pins the order, the
  // indexes and the weights: 300 for "Dalvor Sans" and 400 for "Dalvor Sans Light". It also checks
  // that the hostile names reach the sheet only through that function.
  EXPECT_EQ(report["sheet"],
            "/* Polices de Microsoft Office trouv\u00e9es sur cet ordinateur (office_fonts) */\n" +
                qora::office_fonts::font_face_rule("Dalvor Sans", 0, 300, false) +
                qora::office_fonts::font_face_rule("Dalvor Sans Light", 0, 400, false) +
                qora::office_fonts::font_face_rule("Dalvor Saut\n}html{background:rgb(255,0,0)}",
                                                   1, 400, false) +
                qora::office_fonts::font_face_rule("Dalvor Barre\\", 2, 400, false) +
                qora::office_fonts::font_face_rule("Dalvor Barre", 2, 400, false));
  // Five rules, one per family, means nothing escaped. WebKit serializes the line feed as "\a "
  // and the trailing backslash doubled, both inside the quoted family.
  EXPECT_EQ(report["rules"], json::array({"\"Dalvor Sans\"", "\"Dalvor Sans Light\"",
                                          "\"Dalvor Saut\\a }html{background:rgb(255,0,0)}\"",
                                          "\"Dalvor Barre\\\\\"", "\"Dalvor Barre\""}));
  // A transparent html background shows the red rule carried in the family name was never applied.
  EXPECT_EQ(report["background"], "rgba(0, 0, 0, 0)");
  // The first url in the sheet is that of index 0.
  EXPECT_EQ(report["font"]["url"], "/__polices__/0");
  EXPECT_EQ(report["font"]["status"], 200);
  EXPECT_EQ(report["font"]["type"], "font/ttf");
  EXPECT_EQ(report["font"]["size"], font_size);
  // WebKit accepted the served bytes as a font face of the family the sheet names.
  EXPECT_EQ(report["loaded_faces"], 1);
  EXPECT_EQ(report["ready"], true);
}
