// Which paths and command-line arguments name documents of this flavour.
#include "shell/document_types.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "routing_fixture.hpp"

using namespace qora;
using namespace qora::shell;

namespace {

// The extension comes from the last non-empty path component, and a trailing "/." is ignored, so
// "budget.xlsx/." counts. Only ASCII letters are lowered. A name made of the dot and extension
// alone, like ".xlsx", has none. "..xlsx" keeps the stem "." and passes. A trailing dot or ".."
// has none. Invalid UTF-8 is refused, and the module decides the list.
TEST(SupportedExtension, ReadsTheLastComponentsExtensionInAnyLetterCase) {
  struct Case {
    std::string path;
    std::string module;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"budget.xlsx", "vantrel", true},
      {"/home/a/Budget.XLSX", "vantrel", true},
      {"notes.Csv", "vantrel", true},
      {"a.b.tsv", "vantrel", true},
      {"export.qora", "vantrel", true},
      {"/dossier.xlsx/rapport.pptx", "vantrel", false},
      {"/dossier.xlsx/rapport", "vantrel", false},
      {"xlsx", "vantrel", false},
      {".xlsx", "vantrel", false},
      {"/home/a/.xlsx", "vantrel", false},
      {"..xlsx", "vantrel", true},
      {"budget.", "vantrel", false},
      {"budget.xlsx.", "vantrel", false},
      {"budget.xlsx/", "vantrel", true},
      {"budget.xlsx/.", "vantrel", true},
      {"budget.xlsx/..", "vantrel", false},
      {"", "vantrel", false},
      {"budget.\xC3\x28", "vantrel", false},
      {"budget.xlsx", "docx", false},
      {"lettre.docx", "docx", true},
      {"budget.xlsx", "inconnu", false},
      {"budget.xl\xEF\xBC\xB3x", "vantrel", false},  // a full-width letter is not lowered
  };
  for (const auto& c : cases) {
    EXPECT_EQ(supported_extension(c.path, c.module), c.accepted) << c.path << " / " << c.module;
  }
}

// Uses the fixture only for its documents folder and file helpers.
class DocumentArgument : public test::RoutingTest {};

// Only an existing regular file passes, reached through a symlink if needed; a dangling link or a
// folder gives nullopt. A leading '-' marks an option and a scheme marks a URL. A relative
// argument is joined to the folder as spelled, so "./-tiret.xlsx" passes and keeps its "./".
TEST_F(DocumentArgument, OnlyExistingRegularFilesOfTheModuleThatAreNeitherOptionsNorUrls) {
  const auto sheet = document("Budget.XLSX");
  document("-tiret.xlsx");
  document("slides.pptx");
  std::filesystem::create_directories(documents / "dossier.xlsx");
  std::filesystem::create_symlink(sheet, documents / "lien.xlsx");
  std::filesystem::create_symlink(documents / "absent.xlsx", documents / "casse.xlsx");

  struct Case {
    std::string argument;
    std::optional<std::filesystem::path> document;
  };
  const std::vector<Case> cases{
      {sheet.string(), sheet},
      {"Budget.XLSX", sheet},
      {"./Budget.XLSX", documents / "./Budget.XLSX"},
      {"lien.xlsx", documents / "lien.xlsx"},
      {"casse.xlsx", std::nullopt},
      {"absent.xlsx", std::nullopt},
      {"dossier.xlsx", std::nullopt},
      {"slides.pptx", std::nullopt},
      {"-tiret.xlsx", std::nullopt},
      {"./-tiret.xlsx", documents / "./-tiret.xlsx"},
      {"--nouveau", std::nullopt},
      {"file://" + sheet.string(), std::nullopt},
      {"", std::nullopt},
      {"Budget.\xC3\x28", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_argument(c.argument, "vantrel", documents), c.document) << c.argument;
  }
}

// A relative argument is joined to the folder and checked there. An empty or relative folder gives
// nullopt, even when the file would exist under it.
TEST_F(DocumentArgument, ARelativePathIsReadFromTheGivenFolderOnlyWhenThatFolderIsAbsolute) {
  document("rapport.xlsx");
  EXPECT_EQ(document_argument("documents/rapport.xlsx", "vantrel", app.config),
            app.config / "documents/rapport.xlsx");
  EXPECT_EQ(document_argument("rapport.xlsx", "vantrel", app.config), std::nullopt);
  EXPECT_EQ(document_argument("rapport.xlsx", "vantrel", ""), std::nullopt);
  EXPECT_EQ(document_argument("rapport.xlsx", "vantrel", "documents"), std::nullopt);
  // An absolute path does not depend on the folder.
  EXPECT_EQ(document_argument((documents / "rapport.xlsx").string(), "vantrel", ""),
            documents / "rapport.xlsx");
}

// Options, links and missing files are dropped; the documents keep their order in the arguments.
TEST_F(DocumentArgument, SupportedFileArgsKeepsArgumentOrder) {
  const auto first = document("b.csv");
  const auto second = document("a.ods");
  const std::vector<std::string> args{"--nouveau", first.string(), "qora-vantrel://open",
                                      "absent.xlsx", second.string()};
  EXPECT_EQ(supported_file_args(args, "vantrel", documents),
            (std::vector<std::filesystem::path>{first, second}));
}

}  // namespace
