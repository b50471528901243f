// The web view configuration shared by the shell windows.
#include "shell/shell_webview.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell_fixture.hpp"
#include "support/temp_folder.hpp"

using namespace qora;
using namespace qora::shell;

namespace {

// Reads a file under the source directory as raw bytes, so the comparison below is byte for byte
// with line endings as stored. A file that cannot be opened gives an empty string, which the
// caller guards against.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(QORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The script must be exactly one fixed line, which defines a frozen global object, followed by the
// toolbar script's bytes. Taking the substring from head.size() isolates that second part.
TEST(ShellInitScript, DefinesTheFrozenShellObjectThenRunsTheToolbarScriptUnchanged) {
  const std::string head =
      "window.QORADesktopShell=Object.freeze({version:\"0.1.0\",os:\"linux\","
      "settingsRoute:\"/__qora_desktop_server_settings__\"});\n";
  const std::string& script = shell_init_script();
  ASSERT_TRUE(script.starts_with(head));
  const std::string toolbar = source_file("ui/platform-toolbar.js");
  // Without this check, an unreadable toolbar file and a script with nothing after the prefix
  // would compare equal and the test would pass.
  ASSERT_FALSE(toolbar.empty());
  EXPECT_EQ(script.substr(head.size()), toolbar);
}

TEST(ShellWindowConfig, CarriesTheStartUrlTheScriptAndThePolicyHandlers) {
  test::ShellApp shell;
  auto start = url::parse("https://dalvor.example/dalvor/app/vantrel/?qora_app=dalvor");
  // The start URL's own origin is passed as the origin to bind, so the navigation handler is tied
  // to dalvor.example for the life of the window.
  auto options = shell_window_config(shell.app, "popup-7", *start, start->origin());
  EXPECT_EQ(options.label, "popup-7");
  EXPECT_EQ(options.url, "https://dalvor.example/dalvor/app/vantrel/?qora_app=dalvor");
  EXPECT_EQ(options.init_scripts, (std::vector<std::string>{shell_init_script()}));
  ASSERT_TRUE(options.on_navigation);
  ASSERT_TRUE(options.on_new_window);
  ASSERT_TRUE(options.on_page_load);
  // The origin is bound at creation: the server's platform routes load, other servers do not.
  EXPECT_TRUE(options.on_navigation({"https://dalvor.example/agenda/", true, false}));
  EXPECT_FALSE(options.on_navigation({"https://autre.example/agenda/", false, false}));
}

TEST(ShellWindowConfig, TitlesDownloadsAndPrintsOfItsPagesReachTheApplication) {
  test::ShellApp shell;
  auto start = url::parse("https://dalvor.example/dalvor/app/vantrel/");
  auto options = shell_window_config(shell.app, "main", *start, start->origin());
  ASSERT_TRUE(options.on_title_changed);
  ASSERT_TRUE(options.on_download);
  ASSERT_TRUE(options.on_print);
  ASSERT_TRUE(shell.app.build_window(options));
  shell.app.take_log();
  // The log is emptied after the build so that only the entries of the title event are compared.
  shell.app.fake_window("main")->focused = true;

  options.on_title_changed("main", "(2) Accueil");
  // The title reaches the window with an em dash and the application name appended, and its
  // leading "(2)" counter becomes a badge count of 2.
  EXPECT_EQ(shell.app.take_log(), (std::vector<std::string>{"title main (2) Accueil \u2014 QORA Vantrel"}));
  EXPECT_EQ(shell.app.notifier_fake.badges, (std::vector<std::optional<std::int64_t>>{2}));

  // The chosen name is kept in the application state until the download ends.
  auto decision = std::make_shared<fake::RecordingDecision>();
  // Download 4 arrives with an empty name; the fake save dialog answers with g.csv, which the
  // decision records as saved_to.
  options.on_download("main", platform::DownloadRequested{4, "https://dalvor.example/f.csv", "", decision});
  ASSERT_TRUE(shell.app.dialog_fake.answer_save(shell.app.downloads_folder / "g.csv"));
  ASSERT_TRUE(decision->saved_to);
  qora::testing::write_text(*decision->saved_to, "x");
  // The finished event carries the same id 4, which ties it to the kept name. The file stays at
  // g.csv and the window receives exactly one script naming it.
  options.on_download("main",
                      platform::DownloadFinished{4, "https://dalvor.example/f.csv", true, 1, 1});
  EXPECT_EQ(qora::testing::read_text(shell.app.downloads_folder / "g.csv"), "x");
  ASSERT_EQ(shell.app.fake_window("main")->scripts.size(), 1u);
  EXPECT_NE(shell.app.fake_window("main")->scripts[0].find("\"\u00ab g.csv \u00bb est enregistr\u00e9.\""),
            std::string::npos);

  // A cancelled print dialog keeps the window's pages from asking again for a while.
  platform::PrintEvent closed = platform::PrintDialogClosed{true};
  // PrintDialogClosed{true} stands for a dialog that was cancelled. A print request that follows
  // on the same window is marked refused.
  options.on_print("main", closed);
  platform::PrintEvent asked = platform::PrintRequested{};
  options.on_print("main", asked);
  EXPECT_TRUE(std::get<platform::PrintRequested>(asked).refused());
}

// The scheme is compared without regard to case and the host is ignored. An http or https host
// that only resembles the scheme, or another custom scheme, is not local.
TEST(IsLocalUrl, OnlyTheLocalScheme) {
  struct Case {
    std::string url;
    bool local;
  };
  const std::vector<Case> cases{
      {"qora-local://localhost/dalvor/local/vantrel/", true},
      {"QORA-LOCAL://localhost/static/app.js", true},
      {"qora-local://autre/", true},
      {"http://qora-local.localhost/dalvor/local/vantrel/", false},
      {"https://qora-local.localhost/dalvor/local/vantrel/", false},
      {"qora-app://localhost/index.html", false},
      {"https://dalvor.example/", false},
  };
  // Each URL is assumed to parse. It is streamed into the failure message so that a failing case
  // names itself.
  for (const auto& c : cases) EXPECT_EQ(is_local_url(*url::parse(c.url)), c.local) << c.url;
}

}  // namespace
