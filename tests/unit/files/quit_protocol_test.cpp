/*
 * Drives the quit sequence through a fake application that records each window call as a log line.
 * request_quit brings each window marked as modified to the front and runs the close-request
 * script in it, then waits. The page's "fermer" or "annuler" answer, posted through
 * serve_file_request, either moves on to the next marked window or drops the quit. The application
 * exits with code zero once no marked window with a live page is left. Tests call take_log to
 * empty the log before the step they check.
 */
#include <gtest/gtest.h>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "support/fake_platform.hpp"

using namespace qora::fake;
using qora::files::Files;

namespace {

const std::string kScript(qora::files::kCloseRequestScript);

class QuitProtocol : public ::testing::Test {
 protected:
  // app is declared before files, so it is built first and its config folder can be read here.
  QuitProtocol() : files(std::make_shared<Files>(app.config / "fichiers.json")) {}

  // Puts the registry into the application state; until then request_quit finds no registry and
  // exits at once.
  void manage() { app.states().manage(files, "Files"); }
  void open(const std::string& label) {
    ASSERT_TRUE(app.build_window({.label = label, .url = "qora-local://localhost/"}).ok());
  }
  // What the page answers through the file service.
  int answer(const std::string& label, const std::string& action) {
    // The webview label tells the service which window is answering, and the action is the last
    // part of the URI.
    SchemeRequest request{.method = "POST",
                          .uri = "qora-local://localhost/__fichier__/" + action,
                          .webview_label = label,
                          .webview_url = "qora-local://localhost/dalvor/local/vantrel/"};
    return qora::files::serve_file_request(app, request).status;
  }

  FakeApp app;
  std::shared_ptr<Files> files;
};

}  // namespace

TEST_F(QuitProtocol, TheScriptAsksThePageHookOrTheServiceDirectly) {
  // Pins the script's length, so any change to the script shows up here and in the logged eval
  // lines.
  EXPECT_EQ(qora::files::kCloseRequestScript.size(), 129u);
}

TEST_F(QuitProtocol, WithoutTheRegistryTheApplicationEndsAtOnce) {
  open("local");
  qora::files::request_quit(app);
  // With no registry managed the window is never asked, even though it exists.
  EXPECT_EQ(app.take_log(), std::vector<std::string>({"build local qora-local://localhost/", "exit 0"}));
}

TEST_F(QuitProtocol, NoModifiedWindowEndsWithCodeZero) {
  manage();
  open("local");
  // Drops the build line so that only the quit's own calls are compared.
  app.take_log();
  qora::files::request_quit(app);
  EXPECT_EQ(app.take_log(), std::vector<std::string>{"exit 0"});
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_FALSE(files->quit_pending.load());
}

TEST_F(QuitProtocol, AsksEachModifiedWindowInTurnAndEndsAfterTheLast) {
  manage();
  open("A");
  open("B");
  qora::files::set_window_modified(*files, "A", true);
  qora::files::set_window_modified(*files, "B", true);
  app.take_log();

  qora::files::request_quit(app);
  // Only the first marked window is asked; B waits until A answers.
  EXPECT_EQ(app.take_log(),
            std::vector<std::string>({"unminimize A", "show A", "focus A", "eval A " + kScript}));
  // quit_pending stays set while a page is being asked, so a later "fermer" knows to continue the
  // quit.
  EXPECT_TRUE(files->quit_pending.load());

  // "fermer" destroys A, clears its mark and goes on to ask B in the same order of calls.
  EXPECT_EQ(answer("A", "fermer"), 200);
  EXPECT_EQ(app.take_log(), std::vector<std::string>({"destroy A", "unminimize B", "show B",
                                                     "focus B", "eval B " + kScript}));
  EXPECT_FALSE(qora::files::window_is_modified(*files, "A"));

  EXPECT_EQ(answer("B", "fermer"), 200);
  // After the last window is destroyed, nothing is left to ask and the application exits.
  EXPECT_EQ(app.take_log(), std::vector<std::string>({"destroy B", "exit 0"}));
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(QuitProtocol, CancelFromAPageLeavesItOpenAndTheQuitAbandoned) {
  manage();
  open("A");
  open("B");
  qora::files::set_window_modified(*files, "A", true);
  qora::files::set_window_modified(*files, "B", true);
  qora::files::request_quit(app);
  answer("A", "fermer");
  app.take_log();

  // "annuler" clears quit_pending without destroying B or exiting, so exit_code stays empty.
  EXPECT_EQ(answer("B", "annuler"), 200);
  EXPECT_FALSE(files->quit_pending.load());
  EXPECT_EQ(app.labels(), std::vector<std::string>{"B"});
  EXPECT_EQ(app.exit_code, std::nullopt);
  // A later "fermer" (the user closes the window) no longer continues a quit.
  EXPECT_EQ(answer("B", "fermer"), 200);
  // Only the window is destroyed; with quit_pending clear, no exit follows.
  EXPECT_EQ(app.take_log(), std::vector<std::string>{"destroy B"});
  EXPECT_EQ(app.exit_code, std::nullopt);
}

TEST_F(QuitProtocol, AskingAgainAsksTheSameWaitingPageAgain) {
  manage();
  open("A");
  qora::files::set_window_modified(*files, "A", true);
  qora::files::request_quit(app);
  app.take_log();
  // A second request while A's answer is still awaited repeats the full round of calls on A, not
  // on a later window.
  qora::files::request_quit(app);
  EXPECT_EQ(app.take_log(),
            std::vector<std::string>({"unminimize A", "show A", "focus A", "eval A " + kScript}));
}

TEST_F(QuitProtocol, LabelsWithoutAWindowArePassedOverAndStayMarked) {
  manage();
  open("B");
  qora::files::set_window_modified(*files, "gone", true);
  qora::files::set_window_modified(*files, "B", true);
  app.take_log();
  qora::files::request_quit(app);
  // The label "gone" comes first but has no window, so B is asked; "gone" keeps its mark.
  EXPECT_EQ(app.take_log(),
            std::vector<std::string>({"unminimize B", "show B", "focus B", "eval B " + kScript}));
  EXPECT_TRUE(qora::files::window_is_modified(*files, "gone"));
}

TEST_F(QuitProtocol, OnlyAGoneWindowMarkedEndsAtOnce) {
  manage();
  qora::files::set_window_modified(*files, "gone", true);
  qora::files::request_quit(app);
  // A mark with no window behind it does not hold the quit back.
  EXPECT_EQ(app.take_log(), std::vector<std::string>{"exit 0"});
  EXPECT_FALSE(files->quit_pending.load());
}

TEST_F(QuitProtocol, APageThatCannotBeAskedIsUnmarkedAndTheNextOneAsked) {
  manage();
  open("A");
  open("B");
  qora::files::set_window_modified(*files, "A", true);
  qora::files::set_window_modified(*files, "B", true);
  app.fake_window("A")->fail("eval", "page gone");
  app.fake_window("B")->fail("show", "cannot show");  // ignored
  app.take_log();
  qora::files::request_quit(app);
  // A failed eval on A clears A's mark and moves on to B, whose failed show does not stop the
  // eval.
  EXPECT_EQ(app.take_log(),
            std::vector<std::string>({"unminimize A", "show A", "focus A", "eval A " + kScript,
                                      "unminimize B", "show B", "focus B", "eval B " + kScript}));
  EXPECT_EQ(files->modified_windows, std::vector<std::string>{"B"});
  EXPECT_TRUE(files->quit_pending.load());

  // Now B's eval fails too, so the second request clears B's mark and, with no marked window left,
  // exits with code zero.
  app.fake_window("B")->fail("eval", "page gone");
  qora::files::request_quit(app);
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(QuitProtocol, CloseFromAWindowThatIsAlreadyGoneStillContinuesTheQuit) {
  manage();
  open("B");
  qora::files::set_window_modified(*files, "gone", true);
  qora::files::set_window_modified(*files, "B", true);
  qora::files::request_quit(app);
  app.take_log();
  // An answer carrying the label of a window that no longer exists still moves the quit on to B.
  EXPECT_EQ(answer("gone", "fermer"), 200);
  EXPECT_EQ(app.take_log(),
            std::vector<std::string>({"unminimize B", "show B", "focus B", "eval B " + kScript}));
}
