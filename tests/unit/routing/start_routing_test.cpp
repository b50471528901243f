// The first window, the documents and deep links that started the application, and what the
// start routing leaves running.
#include "lib/start_routing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "routing_fixture.hpp"
#include "shell/launch_routing.hpp"
#include "shell/shell_files.hpp"

using namespace qora;
using namespace qora::lib;
using namespace std::chrono_literals;
using qora::test::kRefreshLauncher;
using qora::test::Log;

namespace {

// The local home, opened at start when local mode has nothing more specific to show.
const std::string kLocalHome = "qora-local://localhost/dalvor/local/vantrel/";
const std::string kNouveauLink = "qora-vantrel://open?path=/dalvor/vantrel/nouveau/";
// The listener line for the new-url event; route_start logs it after the first window.
const std::string kListen = "listen deep-link://new-url";
const Log kLauncherForward{"unminimize settings", "show settings", "focus settings",
                           kRefreshLauncher};

// What the start routing did up to the first window: the listener, the deep links and the update
// timer come after it.
Log first_window_part(const Log& log) {
  // Without the listener line the expectation fails and the whole log is returned.
  const auto listen = std::find(log.begin(), log.end(), kListen);
  EXPECT_NE(listen, log.end());
  return Log(log.begin(), listen);
}

// Moves the current folder for the length of a test, as a first launch from another folder.
class InFolder {
 public:
  // The previous folder is saved before the change so the destructor restores it, even when an
  // assertion ends the test early.
  explicit InFolder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class StartRouting : public test::RoutingTest {
 protected:
  void SetUp() override { manage_states(); }

  // Runs the whole start routing but returns only the part before the listener line.
  Log route_and_take_first_window() {
    route_start(app);
    return first_window_part(app.take_log());
  }
};

// Auto-ready needs auto_open, a non-zero last_opened, an https server, and a saved profile whose
// URL is written exactly like the active one. Each case breaks one of these. A plain http server
// fails even when both URLs match.
TEST_F(StartRouting, AutoReadyNeedsAutoOpenAValidActiveServerAndAnEarlierOpening) {
  struct Case {
    bool auto_open;
    std::string active;
    std::string profile_url;
    std::uint64_t last_opened;
    bool ready;
  };
  const std::string http = "http://dalvor.example/";
  const std::vector<Case> cases{
      {true, test::kServer, test::kServer, 1, true},
      {false, test::kServer, test::kServer, 1, false},
      {true, test::kServer, test::kServer, 0, false},
      {true, "", test::kServer, 1, false},
      {true, http, http, 1, false},
      {true, test::kServer, "https://dalvor.example", 1, false},
  };
  for (const auto& c : cases) {
    state->settings.auto_open = c.auto_open;
    state->settings.active = c.active;
    state->settings.servers = {{c.profile_url, "Dalvor", 0, 0, c.last_opened}};
    EXPECT_EQ(auto_ready(app), c.ready) << c.auto_open << " " << c.active << " " << c.profile_url
                                        << " " << c.last_opened;
  }
}

// Without local mode the launcher is left as built and nothing is logged. With local mode, a
// document wins. Next, readiness brings the launcher forward refreshed and ignores --nouveau.
// Next, --nouveau gives the new page. Otherwise the local home opens.
TEST(StartRoutingTable, ChoosesTheFirstWindowFromLocalModeReadinessDocumentsAndNouveau) {
  enum class Shown { Launcher, LauncherRefreshed, LocalHome, LocalNew, LocalDocument };
  struct Case {
    const char* name;
    bool local_mode;
    bool ready;
    bool with_document;
    bool nouveau;
    Shown shown;
  };
  const std::vector<Case> cases{
      {"no local mode", false, false, false, false, Shown::Launcher},
      {"no local mode, ready", false, true, false, false, Shown::Launcher},
      {"no local mode, document", false, false, true, false, Shown::Launcher},
      {"local home", true, false, false, false, Shown::LocalHome},
      {"nouveau", true, false, false, true, Shown::LocalNew},
      {"document", true, false, true, false, Shown::LocalDocument},
      {"document beats nouveau", true, false, true, true, Shown::LocalDocument},
      {"ready, document", true, true, true, false, Shown::LocalDocument},
      {"ready, nothing", true, true, false, false, Shown::LauncherRefreshed},
      {"ready, nouveau", true, true, false, true, Shown::LauncherRefreshed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake world per case, so no windows, states or documents carry over from one case to
    // the next.
    test::RoutingApp world;
    world.manage_states();
    // Setting last_opened is all readiness lacks from the states manage_states saved.
    if (c.ready) world.state->settings.servers[0].last_opened = 1'600'000'000;
    if (c.local_mode) world.add_local_mode();
    // The launcher starts visible only when there is no local mode.
    world.add_launcher(/*visible=*/!c.local_mode);
    const auto sheet = world.document("classeur.xlsx");
    if (c.nouveau) world.app.args.push_back("--nouveau");
    if (c.with_document) world.app.args.push_back(sheet.string());

    route_start(world.app);
    const Log log = first_window_part(world.app.take_log());

    // A document is registered, and "fichiers.json" rewritten, whether or not it opens.
    EXPECT_EQ(world.registered_paths().size(), c.with_document ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(world.app.config / "fichiers.json"), c.with_document);
    const auto opened = [](const std::string& url) {
      return Log{"build local " + url, "zoom local 1", "hide settings"};
    };
    switch (c.shown) {
      case Shown::Launcher:
        EXPECT_EQ(log, Log{});
        break;
      case Shown::LauncherRefreshed:
        EXPECT_EQ(log, kLauncherForward);
        break;
      case Shown::LocalHome:
        EXPECT_EQ(log, opened(kLocalHome));
        break;
      case Shown::LocalNew:
        EXPECT_EQ(log, opened(kLocalHome + "nouveau/"));
        break;
      case Shown::LocalDocument:
        EXPECT_EQ(log, opened(test::RoutingApp::local_page_url(world.token_of(sheet))));
        break;
    }
  }
}

// A failed local build is followed at once by the launcher brought forward and refreshed, with no
// zoom or hide.
TEST_F(StartRouting, ALocalWindowThatCannotOpenGivesTheLauncher) {
  add_local_mode();
  add_launcher();
  app.build_failure = "échec";
  Log expected{"build local " + kLocalHome};
  expected.insert(expected.end(), kLauncherForward.begin(), kLauncherForward.end());
  EXPECT_EQ(route_and_take_first_window(), expected);
}

// The first document wins over --nouveau. Only it is registered, and its token is written to
// fichiers.json.
TEST_F(StartRouting, OnlyTheFirstOfSeveralDocumentsIsRegisteredAndOpened) {
  add_local_mode();
  add_launcher();
  const auto first = document("a.xlsx");
  const auto second = document("b.xlsx");
  app.args = {"qora-vantrel", "--nouveau", first.string(), second.string()};
  const Log log = route_and_take_first_window();
  EXPECT_EQ(log,
            (Log{"build local " + local_page_url(token_of(first)), "zoom local 1",
                 "hide settings"}));
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{first}));
  EXPECT_NE(registry_file_text().find(token_of(first)), std::string::npos);
}

// Running from the documents folder means both arguments would name real files if read as paths.
// The leading '-' and the scheme keep them out, which leaves the local home.
TEST_F(StartRouting, OptionsAndUrlsAreNeverDocumentsEvenWhenTheyNameOne) {
  add_local_mode();
  add_launcher();
  document("-x.xlsx");
  document("a://b.xlsx");
  app.args = {"qora-vantrel", "-x.xlsx", "a://b.xlsx"};
  Log log;
  {
    InFolder in_documents(documents);
    log = route_and_take_first_window();
  }
  EXPECT_TRUE(registered_paths().empty());
  EXPECT_EQ(log, (Log{"build local " + kLocalHome, "zoom local 1", "hide settings"}));
}

// The relative argument is resolved against the current folder at start, and the absolute result
// is registered.
TEST_F(StartRouting, ARelativeDocumentOfTheFirstLaunchIsRegisteredAbsolute) {
  add_local_mode();
  add_launcher();
  document("rapport.csv");
  app.args = {"qora-vantrel", "rapport.csv"};
  {
    InFolder in_documents(documents);
    route_start(app);
  }
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{documents / "rapport.csv"}));
}

// The queued document comes after the command-line one.
TEST_F(StartRouting, DocumentsQueuedBeforeSetupFollowThoseOfTheCommandLine) {
  add_local_mode();
  add_launcher();
  const auto queued = document("gestionnaire.xlsx");
  const auto given = document("ligne.xlsx");
  shell::PENDING_FILES.append({queued});
  app.args = {"qora-vantrel", given.string()};
  route_start(app);
  // Only the first document is opened; the queued one is neither registered nor kept.
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{given}));
  EXPECT_TRUE(shell::PENDING_FILES.take_all().empty());
}

// File URLs that arrive before manage_states are only queued; route_start then uses the queued
// file as the start document.
TEST(EarlyDocument, AFileManagerDocumentBeforeSetupIsTheStartPage) {
  test::RoutingApp world;
  world.add_local_mode();
  const auto sheet = world.document("gestionnaire.xlsx");
  // Empties the queue here, since this test has no RoutingTest to do it.
  shell::PENDING_FILES.take_all();
  // The backend delivers the first launch's file URLs before the setup step.
  shell::on_run_event(world.app, platform::OpenedUrls{{"file://" + sheet.string()}});
  EXPECT_TRUE(world.app.take_log().empty());

  world.manage_states();
  world.add_launcher();
  route_start(world.app);
  EXPECT_EQ(first_window_part(world.app.take_log()),
            (Log{"build local " + test::RoutingApp::local_page_url(world.token_of(sheet)),
                 "zoom local 1", "hide settings"}));
  EXPECT_TRUE(shell::PENDING_FILES.take_all().empty());

  // Later documents go straight to the registry.
  const auto later = world.document("plus-tard.xlsx");
  // After route_start the registry exists, so this event registers the file directly instead of
  // queuing it.
  shell::on_run_event(world.app, platform::OpenedUrls{{"file://" + later.string()}});
  EXPECT_EQ(world.registered_paths(), (std::vector<std::filesystem::path>{sheet, later}));
  EXPECT_TRUE(shell::PENDING_FILES.take_all().empty());
}

// The link is given both as an argument and in launch_links, yet it is routed only once. It comes
// after the listener, it is not taken as a document, and the update timer follows it.
TEST_F(StartRouting, LaunchDeepLinksAreRoutedOnceAfterTheFirstWindow) {
  add_local_mode();
  add_launcher();
  app.args = {"qora-vantrel", kNouveauLink};
  app.launch_links = {kNouveauLink};
  route_start(app);
  EXPECT_EQ(app.take_log(),
            (Log{"build local " + kLocalHome, "zoom local 1", "hide settings", kListen,
                 "build main https://dalvor.example/dalvor/vantrel/nouveau/?qora_app=dalvor",
                 "zoom main 1", "hide settings", "timer 8000ms"}));
}

TEST_F(StartRouting, ALaunchDeepLinkThatCannotOpenTheLauncherRefreshesIt) {
  add_local_mode();
  add_launcher();
  // With the server already opened, readiness brings the launcher forward first. The refused
  // upper-case host then brings it forward again before the timer.
  state->settings.servers[0].last_opened = 1'600'000'000;
  app.launch_links = {"qora-vantrel://OPEN?path=/dalvor/vantrel/nouveau/"};
  route_start(app);
  Log expected = kLauncherForward;
  expected.push_back(kListen);
  expected.insert(expected.end(), kLauncherForward.begin(), kLauncherForward.end());
  expected.push_back("timer 8000ms");
  EXPECT_EQ(app.take_log(), expected);
}

// With no local mode and a visible launcher, the start logs only the listener and the timer. A
// later event then builds the main window.
TEST_F(StartRouting, LaterDeepLinksArriveThroughTheNewUrlEvent) {
  add_launcher(/*visible=*/true);
  route_start(app);
  app.take_log();
  app.emit_event("deep-link://new-url", "[\"" + kNouveauLink + "\"]");
  EXPECT_EQ(app.take_log(),
            (Log{"build main https://dalvor.example/dalvor/vantrel/nouveau/?qora_app=dalvor",
                 "zoom main 1", "hide settings"}));
}

TEST_F(StartRouting, TheAutomaticUpdateCheckWaitsEightSecondsOnTheMainLoop) {
  add_launcher(/*visible=*/true);
  route_start(app);
  EXPECT_EQ(app.take_log(), (Log{kListen, "timer 8000ms"}));
  // The second step reaches the 8000 ms deadline exactly.
  app.advance(7999ms);
  app.advance(1ms);
  // Until this build has an updater the check shows nothing.
  EXPECT_TRUE(app.take_log().empty());
}

// The first element is passed over as the program, even though it names a supported existing file.
// Options, unsupported files and "-" are skipped and consumed.
TEST(FileArgFromArgv, PassesOverTheProgramAndConsumesWhatItSkips) {
  test::RoutingApp world;
  world.document("qora-vantrel.xlsx");
  const auto a = world.document("a.xlsx");
  const auto b = world.document("b.csv");
  world.document("note.txt");
  ArgumentSequence args{
      {"qora-vantrel.xlsx", "--nouveau", "a.xlsx", "note.txt", "b.csv", "-"}, world.documents};
  EXPECT_EQ(file_arg_from_argv(args, "vantrel"), a);
  // a.xlsx sits at index 2, so next points just past it.
  EXPECT_EQ(args.next, 3u);
  EXPECT_EQ(file_arg_from_argv(args, "vantrel"), b);
  EXPECT_EQ(file_arg_from_argv(args, "vantrel"), std::nullopt);
  // The failed search still consumes "-", which leaves next at the end, 6, so the following call
  // finds nothing.
  EXPECT_EQ(args.next, 6u);
  EXPECT_EQ(file_arg_from_argv(args, "vantrel"), std::nullopt);

  // An empty sequence has no program to pass over and yields nullopt.
  ArgumentSequence empty{{}, world.documents};
  EXPECT_EQ(file_arg_from_argv(empty, "vantrel"), std::nullopt);
}

}  // namespace
