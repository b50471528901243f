// The zoom of the shell windows: the factor's rounding and bounds, the saved value, the windows
// it reaches and the notice in "main".
#include "menu/zoom.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "downloads/page_alert.hpp"
#include "menu_fixture.hpp"
#include "shell/settings.hpp"

using namespace qora;
using qora::test::Log;

namespace {

TEST(NextZoom, StepsLandOnTenthsWithHalvesAwayFromZeroWithinTheBounds) {
  struct Case {
    double current;
    bool relative;
    double step;
    double expected;
  };
  // Worked cases: 1.04+0.1=1.14 is 11.4 tenths and rounds to 1.1. 1.15+0.1 and 1.35-0.1 both give
  // 12.5 tenths and round to 1.3. 1.95+0.1 rounds to 2.1, then clamps to 2.0. 0.55-0.1 is 4.5
  // tenths and rounds to 0.5. The bounds are 0.5 and 2.0.
  const std::vector<Case> cases{
      {1.0, true, 0.1, 1.1},
      {1.1, true, 0.1, 1.2},
      {1.0, true, -0.1, 0.9},
      // A stored factor off the tenths comes back to them.
      {1.04, true, 0.1, 1.1},
      // 12.5 tenths: the half goes away from zero, whichever way the step went.
      {1.15, true, 0.1, 1.3},
      {1.35, true, -0.1, 1.3},
      // The bounds hold, on both sides.
      {2.0, true, 0.1, 2.0},
      {1.95, true, 0.1, 2.0},
      {0.5, true, -0.1, 0.5},
      {0.55, true, -0.1, 0.5},
      // The absolute change ignores the current factor and the step.
      {1.7, false, 0.1, 1.0},
      {0.5, false, -0.1, 1.0},
  };
  for (const auto& c : cases) {
    // EXPECT_DOUBLE_EQ allows a few ULPs, so a computed 1.1 matches the literal.
    EXPECT_DOUBLE_EQ(menu::next_zoom(c.current, c.relative, c.step), c.expected)
        << c.current << (c.relative ? " relative " : " absolute ") << c.step;
  }
}

TEST(ZoomNotice, PercentRoundedHalfAwayFromZeroWithoutDecimals) {
  EXPECT_EQ(menu::zoom_notice(1.1), "Zoom : 110 %");
  EXPECT_EQ(menu::zoom_notice(2.0), "Zoom : 200 %");
  EXPECT_EQ(menu::zoom_notice(0.5), "Zoom : 50 %");
  // 1.125 gives 112.5 %, and the half rounds away from zero to 113.
  EXPECT_EQ(menu::zoom_notice(1.125), "Zoom : 113 %");
}

class ChangeZoom : public testing::Test {
 protected:
  // Reads the factor back from the settings file under the config folder, not from the live state.
  double saved_zoom() { return shell::load_settings(shell.app.config).window.zoom; }
  // True once desktop-settings.json exists in the config folder.
  bool saved() { return std::filesystem::exists(shell.app.config / "desktop-settings.json"); }
  static std::string notice(const std::string& text) {
    // The expected eval line for the info notice in "main".
    return "eval main " + downloads::page_alert_script("info", text);
  }

  test::MenuApp shell;
};

TEST_F(ChangeZoom, ReachesEveryShellWindowButTheLauncherThenTellsMain) {
  shell.add_window("local", "qora-local://localhost/dalvor/local/vantrel/");
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  shell.add_window("popup-3", "https://dalvor.example/dalvor/vantrel/abc/");
  shell.add_window("popular", "https://dalvor.example/");
  menu::change_zoom(shell.app, true, menu::kZoomStep);
  EXPECT_EQ(shell.app.take_log(), (Log{"zoom local 1.1", "zoom main 1.1", "zoom popup-3 1.1",
                                       notice("Zoom : 110 %")}));
  // The live state and the saved file both hold 1.1.
  EXPECT_DOUBLE_EQ(shell.state->settings.window.zoom, 1.1);
  EXPECT_DOUBLE_EQ(saved_zoom(), 1.1);
}

TEST_F(ChangeZoom, AtTheTopStaysTwoIsSavedAgainAndShows200) {
  shell.state->settings.window.zoom = 2.0;
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  menu::change_zoom(shell.app, true, menu::kZoomStep);
  // At the top bound the factor stays 2.0, but the window is still zoomed and the notice still
  // shows.
  EXPECT_EQ(shell.app.take_log(), (Log{"zoom main 2", notice("Zoom : 200 %")}));
  // The file is written even though the value did not change.
  EXPECT_TRUE(saved());
  EXPECT_DOUBLE_EQ(saved_zoom(), 2.0);
}

TEST_F(ChangeZoom, WithOnlyLocalItIsZoomedAndNoNoticeIsShown) {
  shell.add_window("local", "qora-local://localhost/dalvor/local/vantrel/");
  shell.state->settings.window.zoom = 0.5;
  menu::change_zoom(shell.app, true, -menu::kZoomStep);
  // 0.5 minus a step clamps to 0.5. With no "main" window, no notice is sent.
  EXPECT_EQ(shell.app.take_log(), Log{"zoom local 0.5"});
  EXPECT_DOUBLE_EQ(saved_zoom(), 0.5);
}

TEST_F(ChangeZoom, WithNoShellWindowTheFactorIsStillComputedAndSaved) {
  shell.state->settings.window.zoom = 1.3;
  menu::change_zoom(shell.app, false, 0.0);
  // The absolute change gives 1.0 from 1.3 without touching any window, yet the value is still
  // saved.
  EXPECT_EQ(shell.app.take_log(), Log{});
  EXPECT_DOUBLE_EQ(saved_zoom(), 1.0);
}

TEST_F(ChangeZoom, AFactorThatCannotBeSavedStaysLiveAndReachesNoWindow) {
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // The configuration folder is a regular file: nothing can be written under it.
  const auto blocked = shell.app.config / "bloque";
  // The temporary stream creates an empty regular file. Folders cannot be made under it, so the
  // save fails.
  std::ofstream(blocked) << "";
  shell.state->config_dir = blocked / "config";
  menu::change_zoom(shell.app, true, menu::kZoomStep);
  // When the save fails, no window is zoomed and no notice is shown.
  EXPECT_EQ(shell.app.take_log(), Log{});
  // The live factor still moves to 1.1.
  EXPECT_DOUBLE_EQ(shell.state->settings.window.zoom, 1.1);
}

TEST_F(ChangeZoom, AWindowThatRefusesTheZoomHoldsBackNeitherTheOthersNorTheNotice) {
  auto local = shell.add_window("local", "qora-local://localhost/dalvor/local/vantrel/");
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // The zoom call on "local" is still logged even though it fails. The failure stops neither
  // "main" nor the notice.
  local->fail("zoom", "refus\u00e9");
  menu::change_zoom(shell.app, true, -menu::kZoomStep);
  EXPECT_EQ(shell.app.take_log(), (Log{"zoom local 0.9", "zoom main 0.9", notice("Zoom : 90 %")}));
  // The fake "main" holds the new factor: 1.0 minus a step is 0.9.
  EXPECT_DOUBLE_EQ(shell.app.fake_window("main")->zoom, 0.9);
}

TEST_F(ChangeZoom, WithoutTheApplicationStateNothingHappens) {
  fake::FakeApp bare;
  // A bare FakeApp lacks the state the shell fixture sets up, so change_zoom makes no call at all.
  menu::change_zoom(bare, true, menu::kZoomStep);
  EXPECT_TRUE(bare.log.empty());
}

}  // namespace
