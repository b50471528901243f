// Every id of the menu's vocabulary on the fake: which platform calls it makes, in which order.
#include "menu/menu_event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.hpp"
#include "menu_fixture.hpp"

using namespace qora;
using qora::test::Log;
using Opened = std::vector<std::string>;

namespace {

// The launcher window "settings" is brought forward, then asked to show its server settings. The
// eval calls the function only when the page defines it, so a page without it does nothing.
const Log kLauncherWithServerSettings{
    "unminimize settings", "show settings", "focus settings",
    "eval settings window.showServerSettings&&window.showServerSettings()"};
// The same raise of the launcher, but it refreshes the desktop state instead of opening the server
// settings.
const Log kLauncherRefreshed{
    "unminimize settings", "show settings", "focus settings",
    "eval settings window.refreshDesktopState&&window.refreshDesktopState()"};
// Base URL of the local mode's pages. "page:sheet" adds "nouveau/" to it.
const std::string kLocalPages = "qora-local://localhost/dalvor/local/vantrel/";

class MenuEvent : public testing::Test {
 protected:
  // Dispatches the id, then drains the fake's queue so deferred work runs. Only then is the log
  // taken, so the result holds everything this one choice caused.
  Log choose(const std::string& id) {
    menu::handle_menu_event(shell.app, id);
    shell.app.drain();
    return shell.app.take_log();
  }
  // The lines of `log` that start with `prefix`.
  static Log starting_with(const Log& log, const std::string& prefix) {
    // Keeps the matching lines in their original order, so the tests can check one kind of call
    // and ignore the rest.
    Log out;
    for (const auto& line : log) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }

  // MenuApp's constructor has already added the launcher, so "settings" exists in every test.
  test::MenuApp shell;
};

// ---------------------------------------------------------------------------------------------
// Pages

TEST_F(MenuEvent, WithoutMainTheLocalModeTakesTheTwoPagesItHasAndMainTheOthers) {
  shell.add_local_mode();
  struct Case {
    std::string id;
    std::string built;
  };
  // Home and sheet are built in the "local" window. Every other page, including one the menu does
  // not show, is built in "main" with the query added.
  const std::vector<Case> cases{
      {"page:home", "build local " + kLocalPages},
      {"page:sheet", "build local " + kLocalPages + "nouveau/"},
      {"page:collect", "build main https://dalvor.example/dalvor/vantrel/collecte/?qora_app=dalvor"},
      {"page:shared",
       "build main https://dalvor.example/dalvor/app/vantrel/?view=shared&qora_app=dalvor"},
      // A row that the menu does not show is still understood.
      {"page:docx", "build main https://dalvor.example/dalvor/docx/nouveau/?qora_app=dalvor"},
  };
  for (const auto& c : cases) {
    const Log log = choose(c.id);
    // Exactly one build line per choice, and the launcher is hidden each time.
    EXPECT_EQ(starting_with(log, "build "), Log{c.built}) << c.id;
    EXPECT_EQ(starting_with(log, "hide "), Log{"hide settings"}) << c.id;
    for (const auto& label : shell.app.labels()) {
      // Every window but the launcher is destroyed between cases. A "main" left open would take
      // every later page, as the next test shows. The destroy result is discarded on purpose.
      if (label != "settings") (void)shell.app.fake_window(label)->destroy();
    }
    // Drops the destroy lines so the next case's log starts empty.
    shell.app.take_log();
  }
}

TEST_F(MenuEvent, AnOpenMainTakesEveryPageEvenOnesTheLocalModeHas) {
  shell.add_local_mode();
  auto main = shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // With "main" already open, home is navigated there rather than built, even though the local
  // mode has that page. No new window appears, as the labels check confirms.
  EXPECT_EQ(choose("page:home"),
            (Log{"navigate main https://dalvor.example/dalvor/app/vantrel/", "unminimize main",
                 "show main", "focus main"}));
  EXPECT_EQ(shell.app.labels(), (Log{"settings", "main"}));
}

TEST_F(MenuEvent, WithoutALocalModeHomeOpensMain) {
  // Without a local mode, home is built in "main" with the query appended.
  EXPECT_EQ(starting_with(choose("page:home"), "build "),
            Log{"build main https://dalvor.example/dalvor/app/vantrel/?qora_app=dalvor"});
}

TEST_F(MenuEvent, APlatformPageThatCannotOpenLeadsToTheServerSettings) {
  // "main" shows another server: the page is refused there.
  shell.add_window("main", "https://autre.example/dalvor/app/vantrel/");
  // "main" points at another server, so the page is refused there and the launcher opens on its
  // server settings.
  EXPECT_EQ(choose("page:collect"), kLauncherWithServerSettings);
  (void)shell.app.fake_window("main")->destroy();
  shell.app.take_log();
  // No active server at all.
  shell.state->settings.active.clear();
  // An empty active server leads to the same launcher call as a refused page.
  EXPECT_EQ(choose("page:collect"), kLauncherWithServerSettings);
}

TEST_F(MenuEvent, TheCloudPageGoesToTheSiblingApplicationNeverToAWindow) {
  shell.add_local_mode();
  // The cloud page produces no window call at all: the URL goes to the opener and only the
  // launcher remains.
  EXPECT_EQ(choose("page:cloud"), Log{});
  EXPECT_EQ(shell.app.opener_fake.opened, (Opened{"qora-team://open?path=%2Fcloud%2F"}));
  EXPECT_EQ(shell.app.labels(), Log{"settings"});
}

TEST_F(MenuEvent, TheCloudPageWithoutAnActiveServerLeadsToTheLauncher) {
  // A value that is not an address counts as no active server.
  shell.state->settings.active = "pas une adresse";
  // Here the launcher is refreshed rather than opened on its server settings, unlike the
  // refused-page case.
  EXPECT_EQ(choose("page:cloud"), kLauncherRefreshed);
  EXPECT_TRUE(shell.app.opener_fake.opened.empty());
}

TEST_F(MenuEvent, IdsOutsideTheVocabularyDoNothing) {
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // Ids match exactly. A different case, a trailing space, a missing name or an unknown name all
  // do nothing. Each literal is copied into a std::string.
  for (const std::string id : {"page:", "page:inconnue", "page:Home", "page:home ", "Page:home",
                               "pages:home", "zoom", "Reload", "quit ", "", "sheet"}) {
    EXPECT_EQ(choose(id), Log{}) << id;
  }
  // Nothing is opened and no exit code is set for any of these ids.
  EXPECT_TRUE(shell.app.opener_fake.opened.empty());
  EXPECT_FALSE(shell.app.exit_code.has_value());
}

// ---------------------------------------------------------------------------------------------
// Full platform, server settings, reload, quit

TEST_F(MenuEvent, FullOpensTheDashboardOfTheActiveServerInTheBrowser) {
  // The server entry and the active address are set to the same URL with a port.
  shell.state->settings.servers[0].url = "https://dalvor.example:8443/";
  shell.state->settings.active = "https://dalvor.example:8443/";
  EXPECT_EQ(choose("full"), Log{});
  // The port is kept, and "dashboard/" is appended after the active URL's trailing slash.
  EXPECT_EQ(shell.app.opener_fake.opened, (Opened{"https://dalvor.example:8443/dashboard/"}));
}

TEST_F(MenuEvent, FullWithoutAnActiveServerLeadsToTheLauncher) {
  shell.state->settings.active.clear();
  EXPECT_EQ(choose("full"), kLauncherRefreshed);
  EXPECT_TRUE(shell.app.opener_fake.opened.empty());
}

TEST_F(MenuEvent, ServerShowsTheLauncherWithItsServerSettings) {
  EXPECT_EQ(choose("server"), kLauncherWithServerSettings);
}

TEST_F(MenuEvent, ReloadActsOnMainElseOnLocalElseOnNothing) {
  // Reload picks "main", else "local", else nothing. With neither window open, it makes no call.
  EXPECT_EQ(choose("reload"), Log{});
  shell.add_window("local", kLocalPages);
  EXPECT_EQ(choose("reload"), Log{"eval local location.reload()"});
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  shell.add_window("popup-1", "https://dalvor.example/dalvor/vantrel/abc/");
  // Once "main" exists it wins over "local", and a popup is never chosen.
  EXPECT_EQ(choose("reload"), Log{"eval main location.reload()"});
}

TEST_F(MenuEvent, QuitWithNothingModifiedEndsWithStatusZero) {
  shell.add_window("local", kLocalPages);
  // With no modified window, quitting exits at once with status 0.
  EXPECT_EQ(choose("quit"), Log{"exit 0"});
  EXPECT_EQ(shell.app.exit_code, 0);
}

TEST_F(MenuEvent, QuitAsksTheModifiedWindowFirst) {
  shell.add_window("local", kLocalPages);
  files::set_window_modified(*shell.files, "local", true);
  // A modified window is brought forward and sent the close request script. No exit happens yet.
  EXPECT_EQ(choose("quit"), (Log{"unminimize local", "show local", "focus local",
                                 "eval local " + std::string(files::kCloseRequestScript)}));
  EXPECT_FALSE(shell.app.exit_code.has_value());
  // quit_pending records that a quit is waiting on that window.
  EXPECT_TRUE(shell.files->quit_pending.load());
}

// ---------------------------------------------------------------------------------------------
// Zoom and default application through the dispatch

TEST_F(MenuEvent, ZoomIdsStepUpDownAndBack) {
  shell.add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // Filtering on "zoom " drops the notice's eval line, keeping only the factor each window got.
  const auto zoom_lines = [&](const std::string& id) { return starting_with(choose(id), "zoom "); };
  // The sequence runs from the default 1.0: in to 1.1, in to 1.2, out to 1.1, then reset to 1,
  // printed without decimals.
  EXPECT_EQ(zoom_lines("zoom-in"), Log{"zoom main 1.1"});
  EXPECT_EQ(zoom_lines("zoom-in"), Log{"zoom main 1.2"});
  EXPECT_EQ(zoom_lines("zoom-out"), Log{"zoom main 1.1"});
  EXPECT_EQ(zoom_lines("zoom-reset"), Log{"zoom main 1"});
}

TEST_F(MenuEvent, DefaultAppAsksForTheFourTypesInOrderThenShowsTheDialog) {
  EXPECT_EQ(choose("default-app"),
            (Log{"default-app application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                 "default-app application/vnd.ms-excel",
                 "default-app application/vnd.oasis.opendocument.spreadsheet",
                 "default-app text/csv"}));
  // The dialog comes from its own thread, so dialogs(1) waits for it, up to five seconds.
  const auto dialogs = shell.dialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].first, "Application par d\u00e9faut");
}

}  // namespace
