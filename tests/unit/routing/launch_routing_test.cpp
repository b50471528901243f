// Second launches, documents from the file manager and documents handed to a "local" window.
#include "shell/launch_routing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "routing_fixture.hpp"
#include "shell/shell_files.hpp"

using namespace qora;
using namespace qora::shell;
using qora::test::kRefreshLauncher;
using qora::test::Log;

namespace {

// A deep link to the new-spreadsheet page, mixed into launches to check how each path treats
// links.
const std::string kNouveauLink = "qora-vantrel://open?path=/dalvor/vantrel/nouveau/";

// Shared states, the local mode and the launcher, whose window is kept for the tests.
class LaunchRouting : public test::RoutingTest {
 protected:
  void SetUp() override {
    manage_states();
    add_local_mode();
    launcher = add_launcher();
  }

  // What on_second_instance then the open-documents event do with one second launch, as the
  // backend delivers them.
  void second_launch(std::vector<std::string> args, const std::string& working_dir) {
    on_second_instance(app, args, working_dir);
    std::vector<std::string> file_urls;
    for (const auto& argument : args) {
      if (argument.starts_with("file://")) file_urls.push_back(argument);
    }
    // No file URLs means no event, so such launches log only what on_second_instance did.
    if (!file_urls.empty()) on_run_event(app, platform::OpenedUrls{file_urls});
  }

  std::shared_ptr<fake::FakeWindow> launcher;
};

// The deep link among the arguments is not routed and no main window appears. The first document
// builds the local window; the second navigates it and brings it forward.
TEST_F(LaunchRouting, DocumentsOfASecondLaunchOpenInOrderAndItsDeepLinksAreIgnored) {
  const auto first = document("a.xlsx");
  const auto second = document("b.csv");
  on_second_instance(app, {"qora-vantrel", first.string(), kNouveauLink, second.string()}, "/");
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{first, second}));
  EXPECT_EQ(app.take_log(),
            (Log{"build local " + local_page_url(token_of(first)), "zoom local 1", "hide settings",
                 "navigate local " + local_page_url(token_of(second)), "unminimize local",
                 "show local", "focus local"}));
  EXPECT_EQ(app.fake_window("local")->current_url, local_page_url(token_of(second)));
}

// working_dir, not the process's current folder, resolves "./report.xlsx".
TEST_F(LaunchRouting, RelativeDocumentsOfASecondLaunchAreReadFromItsOwnFolder) {
  const auto report = document("equipe/report.xlsx");
  // Not this process's own folder, where "./report.xlsx" would name another file or none.
  ASSERT_NE(std::filesystem::current_path(), documents / "equipe");

  second_launch({"qora-vantrel", "./report.xlsx"}, (documents / "equipe").string());
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{documents / "equipe/report.xlsx"}));
  // The registry file must mention the launch folder, so the stored path was built from it.
  EXPECT_TRUE(registry_file_text().find((documents / "equipe").string()) != std::string::npos);
  // equivalent confirms that the registered path names the file created on disk.
  EXPECT_TRUE(std::filesystem::equivalent(registered_paths()[0], report));
  EXPECT_NE(app.fake_window("local"), nullptr);
}

// An empty launch folder cannot resolve a relative argument. Nothing is registered, and the
// launcher is brought forward and refreshed.
TEST_F(LaunchRouting, ARelativeDocumentWithoutTheLaunchFolderOpensNothing) {
  document("report.xlsx");
  second_launch({"qora-vantrel", "report.xlsx"}, "");
  EXPECT_TRUE(registered_paths().empty());
  EXPECT_EQ(app.take_log(),
            (Log{"unminimize settings", "show settings", "focus settings", kRefreshLauncher}));
}

// The second link's upper-case scheme is lowered, which makes it equal to the third, and the third
// adds no log line. The first link builds the main window with qora_app; the second navigates it,
// without qora_app.
TEST_F(LaunchRouting, DeepLinksOfASecondLaunchAreRoutedOnceEachInOrder) {
  second_launch({"qora-vantrel", kNouveauLink, "QORA-VANTREL://open?path=/dalvor/app/vantrel/",
                 "qora-vantrel://open?path=/dalvor/app/vantrel/"},
                "/");
  EXPECT_EQ(app.take_log(),
            (Log{"build main https://dalvor.example/dalvor/vantrel/nouveau/?qora_app=dalvor",
                 "zoom main 1", "hide settings",
                 "navigate main https://dalvor.example/dalvor/app/vantrel/", "unminimize main",
                 "show main", "focus main"}));
}

// The first argument is not skipped when it is a deep link; the link is still routed.
TEST_F(LaunchRouting, ADeepLinkGivenAsTheProgramItselfIsRouted) {
  second_launch({kNouveauLink}, "/");
  EXPECT_NE(app.fake_window("main"), nullptr);
}

// Launches with no document and no link, an unsupported file, or a missing file bring the launcher
// forward and refresh it. Once a local window exists it is chosen over the launcher, and a main
// window is chosen over both. None of these launches registers a document.
TEST_F(LaunchRouting, ALaunchWithNothingToRouteBringsTheMostRelevantWindowForward) {
  document("slides.pptx");
  const std::vector<std::vector<std::string>> launches{
      {"qora-vantrel"},
      {"qora-vantrel", "--nouveau"},
      {"qora-vantrel", "slides.pptx"},
      {"qora-vantrel", "absent.xlsx"},
      {"qora-vantrel", file_url(documents / "slides.pptx")},
      {},
  };
  for (const auto& args : launches) {
    second_launch(args, documents.string());
    EXPECT_EQ(app.take_log(),
              (Log{"unminimize settings", "show settings", "focus settings", kRefreshLauncher}));
  }
  add_window("local", "qora-local://localhost/dalvor/local/vantrel/");
  second_launch({"qora-vantrel", "--nouveau"}, "/");
  EXPECT_EQ(app.take_log(), (Log{"unminimize local", "show local", "focus local"}));
  add_window("main", "https://dalvor.example/dalvor/app/vantrel/");
  // The failing unminimize is still logged, and show and focus follow it.
  app.fake_window("main")->fail("unminimize", "non");
  second_launch({"qora-vantrel"}, "/");
  EXPECT_EQ(app.take_log(), (Log{"unminimize main", "show main", "focus main"}));
  EXPECT_TRUE(registered_paths().empty());
}

TEST_F(LaunchRouting, DocumentsGivenAsFileUrlsAreOpenedByTheEventThatFollowsAlone) {
  const auto sheet = document("a b.xlsx");
  second_launch({"qora-vantrel", "file://" + (documents / "a%20b.xlsx").string(), kNouveauLink},
                "/");
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{sheet}));
  EXPECT_EQ(app.take_log(), (Log{"build local " + local_page_url(token_of(sheet)),
                                 "zoom local 1", "hide settings"}));
}

// Kept are plain and localhost file URLs naming existing supported files. A web URL, a deep link,
// a missing file, a folder, a pptx, another host and a decoded NUL are all dropped.
TEST_F(LaunchRouting, TheOpenDocumentsEventKeepsExistingSupportedLocalFilesOnly) {
  const auto first = document("a.xlsx");
  const auto second = document("b.ODS");
  document("c.pptx");
  std::filesystem::create_directories(documents / "dossier.xlsx");
  on_run_event(app, platform::OpenedUrls{{
                        "https://dalvor.example/a.xlsx",
                        "qora-vantrel://open?path=/dalvor/vantrel/nouveau/",
                        file_url(documents / "absent.xlsx"),
                        file_url(documents / "dossier.xlsx"),
                        file_url(documents / "c.pptx"),
                        "file://autre-machine" + first.string(),
                        file_url(first) + "%00.xlsx",
                        "file://localhost" + first.string(),
                        file_url(second),
                    }});
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{first, second}));
  // The local window ends on the last kept document.
  EXPECT_EQ(app.fake_window("local")->current_url, local_page_url(token_of(second)));
}

// An exit request, an empty URL list and a URL to a missing file each leave no log and no exit
// code.
TEST_F(LaunchRouting, OtherRunEventsAndEmptyOnesDoNothing) {
  on_run_event(app, platform::ExitRequested{0});
  on_run_event(app, platform::OpenedUrls{});
  on_run_event(app, platform::OpenedUrls{{"file:///nulle/part.xlsx"}});
  EXPECT_TRUE(app.take_log().empty());
  EXPECT_EQ(app.exit_code, std::nullopt);
}

// A local window marked modified is not navigated. Each document is handed over by script, and the
// window is brought forward after each one.
TEST_F(LaunchRouting, AModifiedLocalPageIsHandedTheTokenInsteadOfBeingNavigatedAway) {
  const auto first = document("a.xlsx");
  const auto second = document("b.xlsx");
  add_window("local", "qora-local://localhost/dalvor/local/vantrel/?fichier=x");
  files::set_window_modified(*files, "local", true);
  on_second_instance(app, {"qora-vantrel", first.string(), second.string()}, "/");
  const std::string a = token_of(first);
  const std::string b = token_of(second);
  // The script calls the page's openShellFile when it exists, and otherwise loads the document's
  // local page.
  const auto script = [](const std::string& token) {
    return "window.Dalvor&&Dalvor.File&&Dalvor.File.openShellFile?Dalvor.File.openShellFile('" +
           token + "'):(location.href='/dalvor/local/vantrel/?fichier=" + token + "')";
  };
  EXPECT_EQ(app.take_log(), (Log{"eval local " + script(a), "unminimize local", "show local",
                                 "focus local", "eval local " + script(b), "unminimize local",
                                 "show local", "focus local"}));
  // Tokens are 32 characters, the same length as the literal token in the script test below.
  EXPECT_EQ(a.size(), 32u);
}

// The failed eval is logged and nothing follows: the window is not brought forward or rebuilt, and
// the document stays registered.
TEST_F(LaunchRouting, AModifiedLocalPageThatCannotRunTheScriptIsLeftAlone) {
  const auto sheet = document("a.xlsx");
  add_window("local", "qora-local://localhost/dalvor/local/vantrel/?fichier=x");
  app.fake_window("local")->fail("eval", "non");
  files::set_window_modified(*files, "local", true);
  open_shell_files(app, {sheet});
  EXPECT_EQ(app.take_log(), (Log{"eval local " + open_shell_file_script(token_of(sheet))}));
  EXPECT_EQ(registered_paths(), (std::vector<std::filesystem::path>{sheet}));
}

// A modified mark for "local" with no local window does not block the open; the window is built.
TEST_F(LaunchRouting, AModifiedMarkWithoutALocalWindowOpensOne) {
  const auto sheet = document("a.xlsx");
  files::set_window_modified(*files, "local", true);
  open_shell_files(app, {sheet});
  EXPECT_NE(app.fake_window("local"), nullptr);
}

// The build line is logged; then the launcher is brought forward and refreshed.
TEST_F(LaunchRouting, ALocalWindowThatCannotOpenBringsTheLauncherForward) {
  const auto sheet = document("a.xlsx");
  app.build_failure = "échec";
  open_shell_files(app, {sheet});
  EXPECT_EQ(app.take_log(),
            (Log{"build local " + local_page_url(token_of(sheet)), "unminimize settings",
                 "show settings", "focus settings", kRefreshLauncher}));
}

TEST(OpenShellFileScript, AStoredTokenCannotEndTheScriptString) {
  EXPECT_EQ(open_shell_file_script("0123456789abcdef0123456789abcdef"),
            "window.Dalvor&&Dalvor.File&&Dalvor.File.openShellFile?Dalvor.File.openShellFile("
            "'0123456789abcdef0123456789abcdef'):(location.href='/dalvor/local/vantrel/"
            "?fichier=0123456789abcdef0123456789abcdef')");
  EXPECT_EQ(open_shell_file_script("a');alert(1);//\\\n\u2028"),
            "window.Dalvor&&Dalvor.File&&Dalvor.File.openShellFile?Dalvor.File.openShellFile("
            "'a\\');alert(1);//\\\\\\n\\u2028'):(location.href='/dalvor/local/vantrel/"
            "?fichier=a\\');alert(1);//\\\\\\n\\u2028')");
}

// Uses the fixture without manage_states, so no file registry is in place.
class EarlyDocuments : public test::RoutingTest {};

// Before the registry exists, OpenedUrls only appends existing files to PENDING_FILES in arrival
// order. Nothing is logged, fichiers.json is not written, and the missing c.xlsx is dropped.
// take_all empties the queue, so a second call returns nothing.
TEST_F(EarlyDocuments, DocumentsBeforeTheRegistryExistsWaitInTheQueue) {
  const auto first = document("a.xlsx");
  const auto second = document("b.xlsx");
  on_run_event(app, platform::OpenedUrls{{file_url(first)}});
  on_run_event(app, platform::OpenedUrls{{file_url(second), file_url(documents / "c.xlsx")}});
  EXPECT_TRUE(app.take_log().empty());
  EXPECT_FALSE(std::filesystem::exists(app.config / "fichiers.json"));
  EXPECT_EQ(PENDING_FILES.take_all(), (std::vector<std::filesystem::path>{first, second}));
  EXPECT_TRUE(PENDING_FILES.take_all().empty());
}

}  // namespace
