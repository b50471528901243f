// Opening, reusing and showing the four kinds of window.
#include "shell/windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/server_address.hpp"
#include "shell/settings.hpp"
#include "shell/shell_webview.hpp"
#include "shell_fixture.hpp"

using namespace qora;
using namespace qora::shell;
using qora::test::kServer;
using Log = std::vector<std::string>;

namespace {

// Expected log entries for the two scripts the launcher may run after it is brought forward.
const std::string kRefresh = "eval settings window.refreshDesktopState&&window.refreshDesktopState()";
const std::string kServerSettings =
    "eval settings window.showServerSettings&&window.showServerSettings()";

// Each test starts with a launcher. Every opening reads the active server from the fixture state.
class PlatformWindow : public testing::Test {
 protected:
  void SetUp() override { launcher = shell.add_launcher(); }

  // Opens "main" on the active server and forgets what that took.
  std::shared_ptr<fake::FakeWindow> open_main() {
    EXPECT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
    shell.app.take_log();
    return shell.app.fake_window("main");
  }

  // Reads the settings back from disk, to check what an opening saved.
  Settings stored() { return load_settings(shell.app.config); }
  bool settings_file_written() {
    return std::filesystem::exists(shell.app.config / "desktop-settings.json");
  }

  test::ShellApp shell;
  std::shared_ptr<fake::FakeWindow> launcher;
};

// The default path opens the module home with the qora_app key appended. The log order is build,
// then zoom at the stored 1, then hide the launcher. The server's last_opened is set to the app
// clock, 1'700'000'000, both in memory and on disk.
TEST_F(PlatformWindow, OpensTheModuleHomeWithTheAppKeyStampsTheServerAndHidesTheLauncher) {
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"build main https://dalvor.example/dalvor/app/vantrel/?qora_app=dalvor",
                 "zoom main 1", "hide settings"}));
  auto main = shell.app.fake_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->options.title, "QORA Vantrel");
  EXPECT_EQ(main->options.inner_size, (platform::Size{1440, 920}));
  EXPECT_EQ(main->options.min_inner_size, (platform::Size{860, 640}));
  EXPECT_FALSE(main->options.maximized);
  EXPECT_EQ(main->options.init_scripts, (std::vector<std::string>{shell_init_script()}));
  EXPECT_TRUE(main->options.on_navigation && main->options.on_new_window &&
              main->options.on_page_load);
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 1'700'000'000u);
  EXPECT_EQ(stored().servers[0].last_opened, 1'700'000'000u);
}

// Stored WindowState{1000, 700, true, 1.25} gives a 1000x700 maximized window and a zoom of 1.25.
TEST_F(PlatformWindow, TakesTheStoredGeometryAndZoom) {
  shell.state->settings.window = WindowState{1000, 700, true, 1.25};
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  auto main = shell.app.fake_window("main");
  EXPECT_EQ(main->options.inner_size, (platform::Size{1000, 700}));
  EXPECT_TRUE(main->options.maximized);
  EXPECT_EQ(main->zoom, 1.25);
}

// Only "/dalvor/app/", with or without a query, is rewritten to the module home. The key goes
// after any existing query and before any fragment. "/dalvor/app" without its slash and "/cloud"
// without its slash are opened as given.
TEST_F(PlatformWindow, PathsAreResolvedOnTheServerAndOnlyTheHomeIsRewritten) {
  struct Case {
    std::string path;
    std::string opened;
  };
  const std::vector<Case> cases{
      {"/dalvor/app/", "https://dalvor.example/dalvor/app/vantrel/?qora_app=dalvor"},
      {"/dalvor/app/?view=shared",
       "https://dalvor.example/dalvor/app/vantrel/?view=shared&qora_app=dalvor"},
      {"/dalvor/app", "https://dalvor.example/dalvor/app?qora_app=dalvor"},
      {"/dalvor/app/x/", "https://dalvor.example/dalvor/app/x/?qora_app=dalvor"},
      {"/dalvor/app/#top", "https://dalvor.example/dalvor/app/?qora_app=dalvor#top"},
      {"/dalvor/vantrel/nouveau/", "https://dalvor.example/dalvor/vantrel/nouveau/?qora_app=dalvor"},
      // Not a cloud page: the cloud's pages sit under "/cloud/".
      {"/cloud", "https://dalvor.example/cloud?qora_app=dalvor"},
  };
  // A fresh app for each case, because an open "main" would be reused and navigated instead of
  // built.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::ShellApp fresh;
    ASSERT_TRUE(open_platform_window(fresh.app, c.path).ok());
    EXPECT_EQ(fresh.app.fake_window("main")->options.url, c.opened);
  }
}

// Empty and relative paths, and paths that would move to another host, are refused with "Page
// invalide." before any window action or save.
TEST_F(PlatformWindow, RefusesPathsThatAreNoPageOfTheServer) {
  // The last three would resolve to another host: "\" reads as "/" in an https URL, and tabs and
  // line breaks are dropped by the parser.
  for (std::string path : {"", "dalvor/app/", "//evil.example/dalvor/", "/\\evil.example/dalvor/",
                           "/\t/evil.example/dalvor/", "/\n/evil.example/"}) {
    SCOPED_TRACE(path);
    auto opened = open_platform_window(shell.app, path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error_text(), "Page invalide.");
    EXPECT_EQ(shell.app.take_log(), Log{});
  }
  EXPECT_FALSE(settings_file_written());
}

// An empty active address gives kNoServerYet and an http address gives kAddressNotHttps, with no
// window action in either case.
TEST_F(PlatformWindow, WithoutAUsableServerGivesTheAddressText) {
  shell.state->settings.active = "";
  auto none = open_platform_window(shell.app, std::nullopt);
  EXPECT_EQ(none.error_text(), kNoServerYet);
  shell.state->settings.active = "http://dalvor.example/";
  auto plain = open_platform_window(shell.app, std::nullopt);
  EXPECT_EQ(plain.error_text(), kAddressNotHttps);
  EXPECT_EQ(shell.app.take_log(), Log{});
}

// The build error is returned as is. The stamp and the save only follow a successful build, so
// last_opened stays 0, no file is written and the launcher stays visible.
TEST_F(PlatformWindow, ABuildFailureIsReturnedAndNothingIsStamped) {
  shell.app.build_failure = "pas de fenêtre";
  auto opened = open_platform_window(shell.app, std::nullopt);
  EXPECT_EQ(opened.error_text(), "pas de fenêtre");
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 0u);
  EXPECT_FALSE(settings_file_written());
  EXPECT_TRUE(launcher->visible);
}

// A window built after new_window_failures is set fails its zoom. That failure and the launcher's
// failed hide are both ignored, and the server is still stamped.
TEST_F(PlatformWindow, IgnoresAFailedZoomAndAFailedLauncherHide) {
  shell.app.new_window_failures["zoom"] = "zoom refusé";
  launcher->fail("hide", "cachée impossible");
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_NE(shell.app.fake_window("main"), nullptr);
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 1'700'000'000u);
}

// An active address that matches no profile stamps nothing, yet the settings file is still
// rewritten. In the second app the save fails and the opening still succeeds.
TEST_F(PlatformWindow, TheFileIsRewrittenEvenWhenNoProfileMatchesAndAFailedSaveIsIgnored) {
  shell.state->settings.active = "https://ailleurs.example/";
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 0u);
  EXPECT_TRUE(settings_file_written());

  test::ShellApp unwritable;
  unwritable.add_launcher();
  std::ofstream(unwritable.app.config / "a-file") << "x";
  unwritable.state->config_dir = unwritable.app.config / "a-file" / "below";
  EXPECT_TRUE(open_platform_window(unwritable.app, std::nullopt).ok());
  EXPECT_NE(unwritable.app.fake_window("main"), nullptr);
}

// A clock before 1970 (-5) is stamped as 0 instead of wrapping around in the unsigned field, and
// it overwrites the earlier 42.
TEST_F(PlatformWindow, AClockBefore1970StampsZero) {
  shell.app.now = -5;
  shell.state->settings.servers[0].last_opened = 42;
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 0u);
}

// Reusing the open "main" only unminimizes, shows and focuses it. The stamp and the launcher are
// left alone. With a path, "main" first navigates to the resolved home, and that URL carries no
// qora_app key.
TEST_F(PlatformWindow, AnOpenMainOnTheSameServerIsBroughtForwardWithoutReloading) {
  auto main = open_main();
  shell.state->settings.servers[0].last_opened = 0;
  launcher->visible = true;
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.app.take_log(), (Log{"unminimize main", "show main", "focus main"}));
  EXPECT_EQ(shell.state->settings.servers[0].last_opened, 0u);
  EXPECT_TRUE(launcher->visible);

  ASSERT_TRUE(open_platform_window(shell.app, "/dalvor/app/?view=shared").ok());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"navigate main https://dalvor.example/dalvor/app/vantrel/?view=shared",
                 "unminimize main", "show main", "focus main"}));
}

// An open "main" on another server is refused with kOtherServerOpen, with or without a path. The
// length check pins the message at 114 bytes. Nothing is logged.
TEST_F(PlatformWindow, AnOpenMainOfAnotherServerIsNeverReused) {
  auto main = open_main();
  shell.state->settings.servers.push_back({"https://autre.example/", "Autre", 0, 0, 0});
  shell.state->settings.active = "https://autre.example/";
  for (std::optional<std::string> path : {std::optional<std::string>{}, std::optional<std::string>{"/agenda/"}}) {
    auto opened = open_platform_window(shell.app, path);
    EXPECT_EQ(opened.error_text(), kOtherServerOpen);
    EXPECT_EQ(std::string(kOtherServerOpen).size(), 114u);
  }
  EXPECT_EQ(shell.app.take_log(), Log{});
}

// "main" showing about:blank is no page of the active server, so it is refused like a window of
// another server.
TEST_F(PlatformWindow, AnOpenMainShowingNoPageOfTheServerCountsAsAnotherServer) {
  auto main = open_main();
  main->current_url = "about:blank";
  EXPECT_EQ(open_platform_window(shell.app, std::nullopt).error_text(), kOtherServerOpen);
}

// The window would refuse to load a cloud page and stay blank: the page goes to the sibling
// application instead, and no window is opened or moved for it.
TEST_F(PlatformWindow, ACloudPageIsHandedOffAndOpensNoWindow) {
  struct Case {
    std::string path;
    std::string handed_off;
  };
  // The path is percent-encoded into the handoff URL. The query is kept and the fragment is
  // dropped. "/collaboration/cloud" becomes "/cloud/" with its query kept.
  const std::vector<Case> cases{
      {"/cloud/", "qora-team://open?path=%2Fcloud%2F"},
      {"/cloud/?a=1", "qora-team://open?path=%2Fcloud%2F%3Fa%3D1"},
      {"/cloud/dossier/x?y=1#z", "qora-team://open?path=%2Fcloud%2Fdossier%2Fx%3Fy%3D1"},
      {"/collaboration/cloud?x=1", "qora-team://open?path=%2Fcloud%2F%3Fx%3D1"},
      {"/collaboration/cloud/", "qora-team://open?path=%2Fcloud%2F"},
      // The page is judged as the server would serve it, after the dot segments.
      {"/dalvor/../cloud/", "qora-team://open?path=%2Fcloud%2F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::ShellApp fresh;
    auto shown = fresh.add_launcher();
    ASSERT_TRUE(open_platform_window(fresh.app, c.path).ok());
    // drain runs the queued work, so the handoff is checked only after anything deferred has taken
    // place.
    fresh.app.drain();
    EXPECT_EQ(fresh.app.take_log(), Log{});
    EXPECT_EQ(fresh.app.fake_window("main"), nullptr);
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(fresh.app.opener_fake.opened, std::vector<std::string>{c.handed_off});
    EXPECT_EQ(fresh.state->settings.servers[0].last_opened, 0u);
    EXPECT_FALSE(std::filesystem::exists(fresh.app.config / "desktop-settings.json"));
  }
}

// A cloud path leaves an open "main" untouched, with no navigation and no focus, and only hands
// the page off.
TEST_F(PlatformWindow, AnOpenMainKeepsItsPageWhenACloudPageIsAskedFor) {
  auto main = open_main();
  const std::string page = main->current_url;
  ASSERT_TRUE(open_platform_window(shell.app, "/cloud/?dossier=1").ok());
  shell.app.drain();
  EXPECT_EQ(shell.app.take_log(), Log{});
  EXPECT_EQ(main->current_url, page);
  EXPECT_EQ(shell.app.opener_fake.opened,
            std::vector<std::string>{"qora-team://open?path=%2Fcloud%2F%3Fdossier%3D1"});
}

// Each failure is returned and stops the steps after it. A failed "url" query logs nothing, and a
// failed navigation comes before any unminimize. The last part shows that a failed unminimize is
// ignored and the other steps go on.
TEST_F(PlatformWindow, WindowFailuresOfAnOpenMainAreReportedExceptUnminimising) {
  struct Case {
    std::string operation;
    std::optional<std::string> path;
    Log log;
  };
  const std::vector<Case> cases{
      {"url", "/agenda/", {}},
      {"navigate", "/agenda/", {"navigate main https://dalvor.example/agenda/"}},
      {"show", std::nullopt, {"unminimize main", "show main"}},
      {"focus", std::nullopt, {"unminimize main", "show main", "focus main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    test::ShellApp fresh;
    fresh.add_launcher();
    ASSERT_TRUE(open_platform_window(fresh.app, std::nullopt).ok());
    fresh.app.take_log();
    fresh.app.fake_window("main")->fail(c.operation, "échec " + c.operation);
    EXPECT_EQ(open_platform_window(fresh.app, c.path).error_text(), "échec " + c.operation);
    EXPECT_EQ(fresh.app.take_log(), c.log);
  }
  auto main = open_main();
  main->fail("unminimize", "non");
  EXPECT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.app.take_log(), (Log{"unminimize main", "show main", "focus main"}));
}

// ---------------------------------------------------------------------------------------------

class LocalWindow : public testing::Test {
 protected:
  // Local mode is added for every test; add_launcher is given false here.
  void SetUp() override {
    shell.add_local_mode();
    launcher = shell.add_launcher(false);
  }
  test::ShellApp shell;
  std::shared_ptr<fake::FakeWindow> launcher;
};

TEST_F(LocalWindow, OpensTheLocalHomeWithTheStoredGeometryAndItsGuards) {
  shell.state->settings.window = WindowState{1000, 700, false, 1.5};
  ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.app.take_log(), (Log{"build local qora-local://localhost/dalvor/local/vantrel/",
                                       "zoom local 1.5", "hide settings"}));
  auto local = shell.app.fake_window("local");
  EXPECT_EQ(local->options.title, "QORA Vantrel");
  EXPECT_EQ(local->options.inner_size, (platform::Size{1000, 700}));
  EXPECT_EQ(local->options.min_inner_size, (platform::Size{860, 640}));
  EXPECT_EQ(local->options.init_scripts, (std::vector<std::string>{shell_init_script()}));
  // The close guard and the destruction handler.
  EXPECT_EQ(local->handlers.size(), 2u);
}

// An app without local mode refuses with its message and touches no window.
TEST_F(LocalWindow, WithoutTheLocalModeRefuses) {
  test::ShellApp bare;
  auto opened = open_local_window(bare.app, std::nullopt);
  EXPECT_EQ(opened.error_text(), "Cette application n\u2019embarque pas le mode sans compte.");
  EXPECT_EQ(bare.app.take_log(), Log{});
}

// Only the local module's pages open, and only with the trailing slash. A path that escapes them
// through ".." segments is refused. An accepted path is appended unchanged to the local origin.
TEST_F(LocalWindow, OnlyTheLocalPagesOpen) {
  struct Case {
    std::string path;
    bool opens;
  };
  const std::vector<Case> cases{
      {"/dalvor/local/vantrel/?fichier=0123456789abcdef0123456789abcdef", true},
      {"/dalvor/local/vantrel/nouveau/", true},
      {"/dalvor/local/vantrel/ouvrir/", true},
      {"/dalvor/local/vantrel/6f1e2d3c-4b5a-4c6d-8e7f-0a1b2c3d4e5f/", true},
      {"/dalvor/local/vantrel", false},
      {"/dalvor/local/docx/", false},
      {"/static/app.js", false},
      {"/__polices__/office.css", false},
      {"/__fichier__/lire", false},
      {"/dalvor/local/vantrel/../../../static/app.js", false},
      {"?fichier=1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::ShellApp fresh;
    fresh.add_local_mode();
    auto opened = open_local_window(fresh.app, c.path);
    EXPECT_EQ(opened.ok(), c.opens);
    if (c.opens) {
      EXPECT_EQ(fresh.app.fake_window("local")->options.url, "qora-local://localhost" + c.path);
    } else {
      EXPECT_EQ(opened.error_text(), "Page invalide.");
      EXPECT_EQ(fresh.app.take_log(), Log{});
    }
  }
}

// A second opening without a path only brings the window forward. With a path, it first navigates.
TEST_F(LocalWindow, AnOpenLocalWindowIsReusedAndNavigatedOnlyWhenAPathIsGiven) {
  ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
  shell.app.take_log();
  ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
  EXPECT_EQ(shell.app.take_log(), (Log{"unminimize local", "show local", "focus local"}));
  ASSERT_TRUE(open_local_window(shell.app, "/dalvor/local/vantrel/nouveau/").ok());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"navigate local qora-local://localhost/dalvor/local/vantrel/nouveau/",
                 "unminimize local", "show local", "focus local"}));
}

// Failures are set one after another on the same window: a failed unminimize is ignored, while
// failed show, focus and navigate steps are reported. "show" is erased so that the focus failure
// can be reached.
TEST_F(LocalWindow, WindowFailuresOfAnOpenLocalWindowAreReportedExceptUnminimising) {
  ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
  auto local = shell.app.fake_window("local");
  local->fail("unminimize", "non");
  EXPECT_TRUE(open_local_window(shell.app, std::nullopt).ok());
  local->fail("show", "pas visible");
  EXPECT_EQ(open_local_window(shell.app, std::nullopt).error_text(), "pas visible");
  local->failures.erase("show");
  local->fail("focus", "pas de focus");
  EXPECT_EQ(open_local_window(shell.app, std::nullopt).error_text(), "pas de focus");
  local->fail("navigate", "pas de page");
  EXPECT_EQ(open_local_window(shell.app, "/dalvor/local/vantrel/").error_text(), "pas de page");
}

// A failed build of the local window is returned as is.
TEST_F(LocalWindow, ABuildFailureIsReturned) {
  shell.app.build_failure = "pas de fenêtre";
  EXPECT_EQ(open_local_window(shell.app, std::nullopt).error_text(), "pas de fenêtre");
}

// ---------------------------------------------------------------------------------------------

TEST(PopupWindow, IsNumberedFromOneSizedAndZoomedAndGuarded) {
  // The popup takes the stored 1.25 zoom, but not the stored size or maximized flag.
  test::ShellApp shell;
  shell.state->settings.window.zoom = 1.25;
  auto page = url::parse("https://dalvor.example/dalvor/app/vantrel/");
  auto origin = page->origin();
  // A popup does not hide the launcher: the log holds only the build and the zoom.
  ASSERT_TRUE(open_popup_window(shell.app, *page, origin).ok());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"build popup-1 https://dalvor.example/dalvor/app/vantrel/", "zoom popup-1 1.25"}));
  auto popup = shell.app.fake_window("popup-1");
  EXPECT_EQ(popup->options.title, "QORA Vantrel");
  EXPECT_EQ(popup->options.inner_size, (platform::Size{1200, 800}));
  EXPECT_EQ(popup->options.min_inner_size, (platform::Size{640, 480}));
  EXPECT_FALSE(popup->options.maximized);
  EXPECT_EQ(popup->options.init_scripts, (std::vector<std::string>{shell_init_script()}));
  // The popup has one handler, against two for the local window.
  EXPECT_EQ(popup->handlers.size(), 1u);
}

// The popup counter advances even when the build fails, so the next popup is "popup-2". labels()
// lists only the windows that exist.
TEST(PopupWindow, AFailedBuildStillUsesUpItsNumber) {
  test::ShellApp shell;
  auto page = url::parse("https://dalvor.example/agenda/");
  shell.app.build_failure = "pas de fenêtre";
  EXPECT_EQ(open_popup_window(shell.app, *page, page->origin()).error_text(), "pas de fenêtre");
  shell.app.build_failure.reset();
  ASSERT_TRUE(open_popup_window(shell.app, *page, page->origin()).ok());
  EXPECT_EQ(shell.app.labels(), (std::vector<std::string>{"popup-2"}));
}

// ---------------------------------------------------------------------------------------------

TEST(ShowSettingsWindow, BringsTheLauncherForwardAndRunsTheChosenScript) {
  // Without a launcher nothing happens. true runs the server settings script and false runs the
  // refresh script, each after unminimize, show and focus.
  test::ShellApp shell;
  show_settings_window(shell.app, true);
  EXPECT_EQ(shell.app.take_log(), Log{});

  shell.add_launcher(false);
  show_settings_window(shell.app, true);
  EXPECT_EQ(shell.app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kServerSettings}));
  show_settings_window(shell.app, false);
  EXPECT_EQ(shell.app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kRefresh}));
}

// Every step is tried despite the failure before it, so all four entries are logged even though
// each one fails.
TEST(ShowSettingsWindow, GoesOnPastEveryFailure) {
  test::ShellApp shell;
  auto launcher = shell.add_launcher(false);
  for (const char* operation : {"unminimize", "show", "focus", "eval"}) launcher->fail(operation, "non");
  show_settings_window(shell.app, false);
  EXPECT_EQ(shell.app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kRefresh}));
}

// Case does not matter in the identifier form of the path. Static files, fonts, the file routes,
// other pages and the root are not local pages.
TEST(IsLocalPage, CountsTheFourPageKindsOnly) {
  struct Case {
    std::string path;
    bool page;
  };
  const std::vector<Case> cases{
      {"/dalvor/local/vantrel/", true},
      {"/dalvor/local/vantrel/nouveau/", true},
      {"/dalvor/local/vantrel/ouvrir/", true},
      {"/dalvor/local/vantrel/6F1E2D3C-4B5A-4C6D-8E7F-0A1B2C3D4E5F/", true},
      {"/static/app.js", false},
      {"/__polices__/office.css", false},
      {"/__polices__/3", false},
      {"/__fichier__/lire", false},
      {"/login/", false},
      {"/", false},
  };
  // The path is streamed into the failure message so that a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.path), c.page) << c.path;
}

}  // namespace
