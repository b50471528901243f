#include "downloads/on_download.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "downloads/page_alert.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_folder.hpp"

namespace qora::downloads {
namespace {

class DownloadFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.build_window(platform::WindowOptions{.label = "main", .url = "https://e.test/"}));
    app.take_log();
  }

  std::shared_ptr<fake::RecordingDecision> request(std::uint64_t id, const std::string& url,
                                                   const std::string& destination = "",
                                                   const std::string& label = "main") {
    auto decision = std::make_shared<fake::RecordingDecision>();
    on_download(app, names, dialogs, label,
                platform::DownloadRequested{id, url, destination, decision});
    return decision;
  }

  void finish(std::uint64_t id, const std::string& url, bool success, const std::string& label = "main") {
    on_download(app, names, dialogs, label, platform::DownloadFinished{id, url, success});
  }

  // The engine writes the whole body where the decision said, and reports a whole download.
  void save_whole(std::uint64_t id, const std::string& url, const fake::RecordingDecision& decision,
                  const std::string& body = "a;b\n", const std::string& label = "main") {
    ASSERT_TRUE(decision.saved_to);
    qora::testing::write_text(*decision.saved_to, body);
    on_download(app, names, dialogs, label,
                platform::DownloadFinished{id, url, true, body.size(), body.size()});
  }

  // Every entry of the downloads folder, hidden ones included, with its text.
  std::map<std::string, std::string> downloads_folder() {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(app.downloads_folder)) {
      entries[entry.path().filename()] =
          entry.is_directory() ? "<folder>" : qora::testing::read_text(entry.path());
    }
    return entries;
  }

  std::string alert(const std::string& kind, const std::string& message) {
    return "eval main " + page_alert_script(kind, message);
  }

  fake::FakeApp app;
  DownloadNames names;
  PageDialogs dialogs;
};

TEST_F(DownloadFlow, DialogOpensInTheDownloadsFolderUnderTheEngineName) {
  auto decision = request(1, "https://e.test/f/export", "bilan.xlsx");
  ASSERT_EQ(app.dialog_fake.save_questions.size(), 1u);
  const auto& asked = app.dialog_fake.save_questions[0];
  EXPECT_EQ(asked.title, "Enregistrer sous");
  EXPECT_EQ(asked.file_name, "bilan.xlsx");
  EXPECT_EQ(asked.directory, app.downloads_folder);
  EXPECT_TRUE(asked.filters.empty());
  EXPECT_FALSE(asked.parent_label);
  // Nothing is decided, written or said while the user chooses.
  EXPECT_EQ(decision->answers, 0);
  EXPECT_TRUE(app.take_log().empty());
}

TEST_F(DownloadFlow, ConfirmedSaveIsWrittenApartAndTakesTheChosenNameOnceWhole) {
  auto decision = request(1, "https://e.test/f/", "");
  EXPECT_EQ(app.dialog_fake.save_questions[0].file_name, "telechargement-qora");
  const auto chosen = app.downloads_folder / "Bilan \"final\".xlsx";
  ASSERT_TRUE(app.dialog_fake.answer_save(chosen));
  EXPECT_EQ(decision->answers, 1);
  // The engine writes in a folder of the download's own beside the chosen file, which only this
  // user may enter.
  ASSERT_TRUE(decision->saved_to);
  const std::filesystem::path partial_folder = decision->saved_to->parent_path();
  EXPECT_EQ(partial_folder.parent_path(), app.downloads_folder);
  struct stat info {};
  ASSERT_EQ(::stat(partial_folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(chosen));

  save_whole(1, "https://e.test/f/", *decision, "mois;total\n");
  EXPECT_EQ(downloads_folder(),
            (std::map<std::string, std::string>{{"Bilan \"final\".xlsx", "mois;total\n"}}));
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{alert("success", "« Bilan \"final\".xlsx » est enregistré.")}));
}

// What the engine reports at the end of a download, over a new name and over a file that the
// user agreed to replace: only a download that came whole takes the chosen name.
struct EndCase {
  const char* name;
  bool success;
  std::uint64_t received;
  std::optional<std::uint64_t> declared;
  bool whole;
};

const EndCase kEnds[] = {
    {"all_of_the_declared_length", true, 12, 12, true},
    {"no_declared_length", true, 12, std::nullopt, true},
    {"empty_body_declared_empty", true, 0, 0, true},
    {"connection_ended_before_the_declared_length", true, 6, 12, false},
    {"nothing_of_the_declared_length", true, 0, 12, false},
    {"engine_failure", false, 12, 12, false},
    {"engine_failure_without_length", false, 6, std::nullopt, false},
};

TEST_F(DownloadFlow, OnlyAWholeDownloadTakesTheChosenNameAndAReplacedFileStaysUntilThen) {
  const std::string url = "https://e.test/f/bilan.csv";
  std::uint64_t id = 0;
  for (const EndCase& end : kEnds) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(end.name) + (replacing ? ", replacing a file" : ", new file"));
      std::filesystem::remove_all(app.downloads_folder);
      std::filesystem::create_directories(app.downloads_folder);
      const auto chosen = app.downloads_folder / "bilan.csv";
      if (replacing) qora::testing::write_text(chosen, "ancien");
      auto decision = request(++id, url);
      ASSERT_TRUE(app.dialog_fake.answer_save(chosen));
      ASSERT_TRUE(decision->saved_to);
      qora::testing::write_text(*decision->saved_to, std::string(end.received, 'x'));
      EXPECT_EQ(qora::testing::read_text(chosen), replacing ? "ancien" : "");

      on_download(app, names, dialogs, "main",
                  platform::DownloadFinished{id, url, end.success, end.received, end.declared});
      std::map<std::string, std::string> expected;
      if (end.whole) {
        expected["bilan.csv"] = std::string(end.received, 'x');
      } else if (replacing) {
        expected["bilan.csv"] = "ancien";
      }
      EXPECT_EQ(downloads_folder(), expected);
      const std::string heard = end.whole
                                    ? alert("success", "« bilan.csv » est enregistré.")
                                    : alert("error", "Le téléchargement de « bilan.csv » a échoué.");
      EXPECT_EQ(app.take_log(), (std::vector<std::string>{heard}));
    }
  }
}

TEST_F(DownloadFlow, AChosenFolderWhereNothingCanBeWrittenFailsAtOnce) {
  auto decision = request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "absent" / "a.csv"));
  EXPECT_TRUE(decision->cancelled);
  EXPECT_EQ(decision->answers, 1);
  EXPECT_FALSE(std::filesystem::exists(app.downloads_folder / "absent"));
  EXPECT_EQ(app.take_log(),
            (std::vector<std::string>{alert("error", "Le téléchargement de « a.csv » a échoué.")}));
  // The engine never reports the end of a cancelled download.
}

TEST_F(DownloadFlow, CancelledSaveDropsTheDownloadSilently) {
  auto decision = request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(std::nullopt));
  EXPECT_TRUE(decision->cancelled);
  EXPECT_EQ(decision->answers, 1);
  // The page hears nothing; only the window's quiet after a cancel starts.
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{"timer 5000ms"}));
}

TEST_F(DownloadFlow, FailureNamesTheChosenFileAndAnUnknownDownloadIsTheFile) {
  request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "mien.csv"));
  finish(1, "https://e.test/f/a.csv", false);
  EXPECT_EQ(downloads_folder(), (std::map<std::string, std::string>{}));
  finish(9, "https://e.test/f/b.csv", true);
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{
                                alert("error", "Le téléchargement de « mien.csv » a échoué."),
                                alert("success", "« le fichier » est enregistré.")}));
}

TEST_F(DownloadFlow, TwoDownloadsOfOneUrlEachReportTheirOwnName) {
  const std::string url = "https://e.test/f/export.csv";
  auto first = request(1, url);
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "premier.csv"));
  auto second = request(2, url);
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "second.csv"));
  save_whole(1, url, *first, "1");
  save_whole(2, url, *second, "2");
  EXPECT_EQ(downloads_folder(),
            (std::map<std::string, std::string>{{"premier.csv", "1"}, {"second.csv", "2"}}));
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{alert("success", "« premier.csv » est enregistré."),
                                                      alert("success", "« second.csv » est enregistré.")}));
}

// A page that starts downloads without end must not keep the user from leaving it.
TEST_F(DownloadFlow, OneSaveDialogAtATimeAndNoneForAWhileAfterTheUserCancelsOne) {
  ASSERT_TRUE(
      app.build_window(platform::WindowOptions{.label = "popup-1", .url = "https://e.test/"}));
  app.take_log();
  const std::string url = "https://e.test/f/encore.csv";
  const auto dialogs_shown = [&] { return app.dialog_fake.save_questions.size(); };

  auto first = request(1, url);
  auto meanwhile = request(2, url, "", "popup-1");
  EXPECT_TRUE(meanwhile->cancelled);
  EXPECT_EQ(dialogs_shown(), 1u);
  ASSERT_TRUE(app.dialog_fake.answer_save(std::nullopt));
  EXPECT_TRUE(first->cancelled);

  // The window whose dialog the user cancelled asks for nothing for a while; another may.
  EXPECT_TRUE(request(3, url)->cancelled);
  EXPECT_EQ(dialogs_shown(), 1u);
  request(4, url, "", "popup-1");
  EXPECT_EQ(dialogs_shown(), 2u);
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "a.csv"));
  app.advance(kQuietAfterCancel - std::chrono::milliseconds(1));
  EXPECT_TRUE(request(5, url)->cancelled);
  EXPECT_EQ(dialogs_shown(), 2u);
  app.advance(std::chrono::milliseconds(1));
  request(6, url);
  EXPECT_EQ(dialogs_shown(), 3u);

  // A confirmed save leaves the window free to ask again at once.
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "b.csv"));
  request(7, url);
  EXPECT_EQ(dialogs_shown(), 4u);
  // Dropped downloads are silent.
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{"timer 5000ms"}));
}

TEST_F(DownloadFlow, AlertGoesToTheWindowThatReportedTheEnd) {
  ASSERT_TRUE(app.build_window(platform::WindowOptions{.label = "popup-1", .url = "https://e.test/"}));
  app.take_log();
  auto decision = request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "a.csv"));
  save_whole(1, "https://e.test/f/a.csv", *decision, "a", "popup-1");
  EXPECT_EQ(app.take_log(),
            (std::vector<std::string>{"eval popup-1 " + page_alert_script("success", "« a.csv » est enregistré.")}));
}

TEST_F(DownloadFlow, AbsoluteEngineDestinationOpensInItsFolderWhenItExists) {
  const auto folder = app.config / "ailleurs";
  std::filesystem::create_directories(folder);
  request(1, "https://e.test/x", (folder / "rapport.pdf").string());
  ASSERT_TRUE(app.dialog_fake.answer_save(std::nullopt));
  app.advance(kQuietAfterCancel);
  request(2, "https://e.test/x", (app.config / "absent" / "rapport.pdf").string());
  ASSERT_EQ(app.dialog_fake.save_questions.size(), 2u);
  EXPECT_EQ(app.dialog_fake.save_questions[0].directory, folder);
  EXPECT_EQ(app.dialog_fake.save_questions[0].file_name, "rapport.pdf");
  EXPECT_FALSE(app.dialog_fake.save_questions[1].directory);
  EXPECT_EQ(app.dialog_fake.save_questions[1].file_name, "rapport.pdf");
}

// A folder that the desktop names but that is not there as a folder would leave the dialog in
// the process's working folder, and the download with it.
TEST_F(DownloadFlow, ANamedDownloadsFolderThatIsNoFolderStartsInTheHomeFolder) {
  const std::filesystem::path missing = app.config / "Downloads";
  const std::filesystem::path file = app.config / "fichier";
  std::ofstream(file) << "x";
  for (const auto& named : {missing, file}) {
    app.downloads_folder = named;
    request(1, "https://e.test/f/a.csv", "a.csv");
    ASSERT_TRUE(app.dialog_fake.answer_save(std::nullopt));
    app.advance(kQuietAfterCancel);
    ASSERT_FALSE(app.dialog_fake.save_questions.empty());
    EXPECT_EQ(app.dialog_fake.save_questions.back().directory, app.home_folder) << named;
    EXPECT_EQ(app.dialog_fake.save_questions.back().file_name, "a.csv");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DownloadFlow, WithoutADownloadsFolderTheTemporaryFolderIsTheStart) {
  app.user_folder_failure = "?";
  request(1, "https://e.test/f/a.csv");
  EXPECT_EQ(app.dialog_fake.save_questions[0].directory, std::filesystem::temp_directory_path());
}

}  // namespace
}  // namespace qora::downloads
