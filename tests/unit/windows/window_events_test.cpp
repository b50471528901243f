// Closing and destroying windows: stored geometry, the launcher coming back or hiding, the close
// guard of pages with unsaved changes, and the end of the run.
#include "shell/window_events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "shell/settings.hpp"
#include "shell/windows.hpp"
#include "shell_fixture.hpp"

using namespace qora;
using namespace qora::shell;
using Log = std::vector<std::string>;

namespace {

// Expected log entry, in the form "eval <label> <script>", for the script run in the launcher
// ("settings") window after it is brought back.
const std::string kRefresh = "eval settings window.refreshDesktopState&&window.refreshDesktopState()";
// Expected entry when a modified page is asked to close: it calls the page's own close handler
// when one exists, and otherwise posts to the file close route.
const std::string kCloseScript =
    "eval local window.Dalvor&&Dalvor.File&&Dalvor.File.closeRequested?Dalvor.File.closeRequested():"
    "fetch('/__fichier__/fermer',{method:'POST'});";

// Each test starts with a launcher and a "main" window on the active server. The log is cleared so
// that only the close's entries are seen.
class MainClose : public testing::Test {
 protected:
  void SetUp() override {
    launcher = shell.add_launcher();
    ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
    main = shell.app.fake_window("main");
    shell.app.take_log();
  }
  // Reads the window state back from the settings file, so the tests check what was saved to disk
  // and not only the memory copy.
  WindowState stored() { return load_settings(shell.app.config).window; }

  test::ShellApp shell;
  std::shared_ptr<fake::FakeWindow> launcher;
  std::shared_ptr<fake::FakeWindow> main;
};

// A physical size of 2000x1400 at scale 2.0 is stored as the logical 1000x700, each side divided
// by the scale. The launcher is unminimized, shown, focused and refreshed, in that order, and
// "main" is gone.
TEST_F(MainClose, StoresTheLogicalSizeAndBringsTheLauncherBack) {
  main->scale = 2.0;
  main->physical_size = {2000, 1400};
  EXPECT_TRUE(main->request_close());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kRefresh}));
  EXPECT_EQ(shell.state->settings.window, (WindowState{1000, 700, false, 1.0}));
  EXPECT_EQ(stored(), (WindowState{1000, 700, false, 1.0}));
  EXPECT_EQ(shell.app.fake_window("main"), nullptr);
}

// When the window is maximized its size is not taken: the earlier 1440x920 stays and only the
// maximized flag is saved as true.
TEST_F(MainClose, AMaximizedWindowKeepsTheEarlierSize) {
  main->maximized = true;
  main->physical_size = {3840, 2160};
  main->request_close();
  EXPECT_EQ(stored(), (WindowState{1440, 920, true, 1.0}));
}

// A failed is_maximized counts as false, so the 1200x900 size is read. A failed scale_factor
// counts as 1.0, so nothing is divided. In the second app a failed inner_size keeps 1440x920, but
// the settings file is still written.
TEST_F(MainClose, FailedQueriesCountAsNotMaximizedScaleOneAndNoSize) {
  main->physical_size = {1200, 900};
  main->maximized = true;
  main->fail("is_maximized", "?");
  main->fail("scale_factor", "?");
  main->request_close();
  EXPECT_EQ(shell.state->settings.window, (WindowState{1200, 900, false, 1.0}));

  test::ShellApp other;
  ASSERT_TRUE(open_platform_window(other.app, std::nullopt).ok());
  auto window = other.app.fake_window("main");
  window->fail("inner_size", "?");
  window->request_close();
  EXPECT_EQ(other.state->settings.window, (WindowState{1440, 920, false, 1.0}));
  EXPECT_TRUE(std::filesystem::exists(other.app.config / "desktop-settings.json"));
}

// Each case would give a zero, negative, NaN or infinite logical size. For example, a scale of 0
// with 2000x1400 divides by zero. Every such case keeps the 1440x920 default.
TEST_F(MainClose, ASizeTheNextStartWouldRefuseKeepsThePreviousOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double scale;
    platform::Size physical;
  };
  for (const Case& c : {Case{0.0, {2000, 1400}}, Case{2.0, {0, 1400}}, Case{1.0, {-10, 700}},
                        Case{1.0, {nan, 700}}, Case{1.0, {2000, inf}}, Case{-1.0, {2000, 1400}}}) {
    // A fresh app for each case, so that a size saved by one case cannot become the previous size
    // of the next.
    test::ShellApp fresh;
    ASSERT_TRUE(open_platform_window(fresh.app, std::nullopt).ok());
    auto window = fresh.app.fake_window("main");
    window->scale = c.scale;
    window->physical_size = c.physical;
    window->request_close();
    EXPECT_EQ(fresh.state->settings.window, (WindowState{1440, 920, false, 1.0}))
        << c.scale << " " << c.physical.width << "x" << c.physical.height;
  }
}

TEST_F(MainClose, AFailedSaveStillBringsTheLauncherBack) {
  // Pointing config_dir below a regular file means the folder cannot be created, so the settings
  // save fails.
  std::ofstream(shell.app.config / "a-file") << "x";
  shell.state->config_dir = shell.app.config / "a-file" / "below";
  EXPECT_TRUE(main->request_close());
  EXPECT_EQ(shell.app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kRefresh}));
}

// ---------------------------------------------------------------------------------------------

class LauncherClose : public testing::Test {
 protected:
  // Local mode is added so that open_local_window can succeed. The launcher is given the settings
  // window's event handler directly.
  void SetUp() override {
    shell.add_local_mode();
    launcher = shell.add_launcher();
    launcher->on_event([this](platform::WindowEvent& e) { on_settings_window_event(shell.app, e); });
  }
  test::ShellApp shell;
  std::shared_ptr<fake::FakeWindow> launcher;
};

// While "main" or "local" exists, a launcher close is refused and only hides it. Each round
// destroys the window it opened, so the second round starts with neither.
TEST_F(LauncherClose, OnlyHidesWhileMainOrLocalIsOpen) {
  for (const char* open : {"main", "local"}) {
    SCOPED_TRACE(open);
    ASSERT_TRUE((std::string(open) == "main" ? open_platform_window(shell.app, std::nullopt)
                                             : open_local_window(shell.app, std::nullopt))
                    .ok());
    launcher->visible = true;
    shell.app.take_log();
    EXPECT_FALSE(launcher->request_close());
    EXPECT_EQ(shell.app.take_log(), Log{"hide settings"});
    EXPECT_FALSE(launcher->visible);
    ASSERT_TRUE(shell.app.fake_window(open)->destroy().ok());
  }
}

// The close is refused before the hide is tried, so a failed hide still leaves the launcher in
// place.
TEST_F(LauncherClose, AFailedHideStillKeepsTheLauncher) {
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  launcher->fail("hide", "non");
  EXPECT_FALSE(launcher->request_close());
  EXPECT_NE(shell.app.fake_window("settings"), nullptr);
}

// A popup alone does not hold the launcher: its close goes through and the "settings" window is
// removed.
TEST_F(LauncherClose, ClosesForGoodWhenNeitherExists) {
  auto page = url::parse("https://dalvor.example/agenda/");
  ASSERT_TRUE(open_popup_window(shell.app, *page, page->origin()).ok());
  EXPECT_TRUE(launcher->request_close());
  EXPECT_EQ(shell.app.fake_window("settings"), nullptr);
}

// ---------------------------------------------------------------------------------------------

class LocalDestroyed : public testing::Test {
 protected:
  // Opening "local" hides the launcher, so each test begins with the launcher hidden and the log
  // cleared.
  void SetUp() override {
    shell.add_local_mode();
    launcher = shell.add_launcher();
    ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
    local = shell.app.fake_window("local");
    shell.app.take_log();
  }
  void open_popup() {
    auto page = url::parse("qora-local://localhost/dalvor/local/vantrel/");
    ASSERT_TRUE(open_popup_window(shell.app, *page, page->origin()).ok());
  }
  test::ShellApp shell;
  std::shared_ptr<fake::FakeWindow> launcher;
  std::shared_ptr<fake::FakeWindow> local;
};

// With only the hidden launcher left, closing "local" ends the run with exit code 0. A nullopt
// exit code means that the run goes on.
TEST_F(LocalDestroyed, EndsTheRunWithZeroWhenNothingElseIsLeftAndTheLauncherIsHidden) {
  EXPECT_TRUE(local->request_close());
  EXPECT_EQ(shell.app.exit_code, 0);
}

TEST_F(LocalDestroyed, AVisibleLauncherKeepsTheRunGoing) {
  launcher->visible = true;
  local->request_close();
  EXPECT_EQ(shell.app.exit_code, std::nullopt);
}

// A failed is_visible query counts as hidden, so the run ends even though the launcher was
// visible.
TEST_F(LocalDestroyed, AFailedVisibilityQueryCountsAsHidden) {
  launcher->visible = true;
  launcher->fail("is_visible", "?");
  local->request_close();
  EXPECT_EQ(shell.app.exit_code, 0);
}

TEST_F(LocalDestroyed, WithoutAnyLauncherTheRunEnds) {
  ASSERT_TRUE(launcher->destroy().ok());
  local->request_close();
  EXPECT_EQ(shell.app.exit_code, 0);
}

// An open "main" keeps the run going after "local" closes.
TEST_F(LocalDestroyed, MainKeepsTheRunGoing) {
  ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
  local->request_close();
  EXPECT_EQ(shell.app.exit_code, std::nullopt);
}

// A popup keeps the run going. Closing that popup afterwards ends nothing either, even though only
// the hidden launcher remains, and the launcher still exists.
TEST_F(LocalDestroyed, APopupKeepsTheRunGoingAndItsOwnCloseEndsNothing) {
  open_popup();
  local->request_close();
  EXPECT_EQ(shell.app.exit_code, std::nullopt);
  EXPECT_TRUE(shell.app.fake_window("popup-1")->request_close());
  EXPECT_EQ(shell.app.exit_code, std::nullopt);
  EXPECT_NE(shell.app.fake_window("settings"), nullptr);
}

// ---------------------------------------------------------------------------------------------

class CloseGuard : public LocalDestroyed {};

// CloseGuard reuses the LocalDestroyed setup. A window marked modified refuses each close: it runs
// the close script in the page and focuses itself, again on every request.
TEST_F(CloseGuard, AModifiedPageIsAskedToCloseAndKeepsItsWindowUntilItAnswers) {
  files::set_window_modified(*shell.files, "local", true);
  EXPECT_FALSE(local->request_close());
  EXPECT_EQ(shell.app.take_log(), (Log{kCloseScript, "focus local"}));
  EXPECT_FALSE(local->request_close());
  EXPECT_EQ(shell.app.take_log(), (Log{kCloseScript, "focus local"}));
  EXPECT_EQ(shell.app.exit_code, std::nullopt);
}

// A failed focus does not turn the refusal into a close.
TEST_F(CloseGuard, AFailedFocusStillKeepsTheWindow) {
  files::set_window_modified(*shell.files, "local", true);
  local->fail("focus", "non");
  EXPECT_FALSE(local->request_close());
}

// When the close script cannot be run, the window closes anyway and its modified mark is dropped.
TEST_F(CloseGuard, APageThatCannotBeAskedClosesWithItsChanges) {
  files::set_window_modified(*shell.files, "local", true);
  local->fail("eval", "page perdue");
  EXPECT_TRUE(local->request_close());
  EXPECT_FALSE(files::window_is_modified(*shell.files, "local"));
}

// A mark on another label neither holds "local" nor is cleared by its close. The only log entry is
// the exit.
TEST_F(CloseGuard, AnUnmodifiedWindowClosesAtOnce) {
  files::set_window_modified(*shell.files, "popup-9", true);
  EXPECT_TRUE(local->request_close());
  EXPECT_EQ(shell.app.take_log(), Log{"exit 0"});
  EXPECT_TRUE(files::window_is_modified(*shell.files, "popup-9"));
}

// Destroying the window clears its mark even though the page never answered the close request.
TEST_F(CloseGuard, DestructionClearsTheMarkEvenWhenThePageNeverAnswered) {
  files::set_window_modified(*shell.files, "local", true);
  EXPECT_FALSE(local->request_close());
  ASSERT_TRUE(local->destroy().ok());
  EXPECT_FALSE(files::window_is_modified(*shell.files, "local"));
}

// The guard looks up the popup's own label, "popup-1". back() is used because the close script is
// logged before the focus.
TEST_F(CloseGuard, GuardsPopupsByTheirOwnLabel) {
  open_popup();
  auto popup = shell.app.fake_window("popup-1");
  shell.app.take_log();
  files::set_window_modified(*shell.files, "popup-1", true);
  EXPECT_FALSE(popup->request_close());
  EXPECT_EQ(shell.app.take_log().back(), "focus popup-1");
  EXPECT_TRUE(local->request_close());  // "local" itself is not modified
  ASSERT_TRUE(popup->destroy().ok());
  EXPECT_FALSE(files::window_is_modified(*shell.files, "popup-1"));
}

// The bare FakeApp manages no state, so the guard has no registry to consult and lets every close
// go on.
TEST(CloseGuardWithoutRegistry, LetsEveryCloseGoOn) {
  fake::FakeApp app;
  auto window = app.build_window(platform::WindowOptions{.label = "popup-1"});
  install_close_guard(app, *window);
  EXPECT_TRUE(app.fake_window("popup-1")->request_close());
}

}  // namespace
