#include "downloads/on_download.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "downloads/page_alert.hpp"
#include "support/fake_platform.hpp"

namespace qora::downloads {
namespace {

class DownloadFlow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.build_window(platform::WindowOptions{.label = "main", .url = "https://e.test/"}));
    app.take_log();
  }

  std::shared_ptr<fake::RecordingDecision> request(std::uint64_t id, const std::string& url,
                                                   const std::string& destination = "") {
    auto decision = std::make_shared<fake::RecordingDecision>();
    on_download(app, names, "main", platform::DownloadRequested{id, url, destination, decision});
    return decision;
  }

  void finish(std::uint64_t id, const std::string& url, bool success, const std::string& label = "main") {
    on_download(app, names, label, platform::DownloadFinished{id, url, success});
  }

  std::string alert(const std::string& kind, const std::string& message) {
    return "eval main " + page_alert_script(kind, message);
  }

  fake::FakeApp app;
  DownloadNames names;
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

TEST_F(DownloadFlow, ConfirmedSaveWritesThereAndThePageHearsTheChosenName) {
  auto decision = request(1, "https://e.test/f/", "");
  EXPECT_EQ(app.dialog_fake.save_questions[0].file_name, "telechargement-qora");
  const auto chosen = app.downloads_folder / "Bilan \"final\".xlsx";
  ASSERT_TRUE(app.dialog_fake.answer_save(chosen));
  EXPECT_EQ(decision->saved_to, chosen);
  EXPECT_EQ(decision->answers, 1);
  finish(1, "https://e.test/f/", true);
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{alert("success", "« Bilan \"final\".xlsx » est enregistré.")}));
}

TEST_F(DownloadFlow, CancelledSaveDropsTheDownloadSilently) {
  auto decision = request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(std::nullopt));
  EXPECT_TRUE(decision->cancelled);
  EXPECT_EQ(decision->answers, 1);
  EXPECT_TRUE(app.take_log().empty());
}

TEST_F(DownloadFlow, FailureNamesTheChosenFileAndAnUnknownDownloadIsTheFile) {
  request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "mien.csv"));
  finish(1, "https://e.test/f/a.csv", false);
  finish(9, "https://e.test/f/b.csv", true);
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{
                                alert("error", "Le téléchargement de « mien.csv » a échoué."),
                                alert("success", "« le fichier » est enregistré.")}));
}

TEST_F(DownloadFlow, TwoDownloadsOfOneUrlEachReportTheirOwnName) {
  const std::string url = "https://e.test/f/export.csv";
  request(1, url);
  request(2, url);
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "premier.csv"));
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "second.csv"));
  finish(1, url, true);
  finish(2, url, true);
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{alert("success", "« premier.csv » est enregistré."),
                                                      alert("success", "« second.csv » est enregistré.")}));
}

TEST_F(DownloadFlow, AlertGoesToTheWindowThatReportedTheEnd) {
  ASSERT_TRUE(app.build_window(platform::WindowOptions{.label = "popup-1", .url = "https://e.test/"}));
  app.take_log();
  request(1, "https://e.test/f/a.csv");
  ASSERT_TRUE(app.dialog_fake.answer_save(app.downloads_folder / "a.csv"));
  finish(1, "https://e.test/f/a.csv", true, "popup-1");
  EXPECT_EQ(app.take_log(),
            (std::vector<std::string>{"eval popup-1 " + page_alert_script("success", "« a.csv » est enregistré.")}));
}

TEST_F(DownloadFlow, AbsoluteEngineDestinationOpensInItsFolderWhenItExists) {
  const auto folder = app.config / "ailleurs";
  std::filesystem::create_directories(folder);
  request(1, "https://e.test/x", (folder / "rapport.pdf").string());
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
