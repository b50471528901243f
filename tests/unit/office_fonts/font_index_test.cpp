/*
 * Tests how fonts are found, read into an index and turned into CSS. office_font_dirs filters
 * candidate folders, font_files lists one folder's font files, and scan_office_fonts reads them
 * into FontFace records. FontIndex keeps one scan for the life of the process, and font_face_rule
 * and office_font_stylesheet write @font-face rules from faces. The OfficeFolders fixture gives
 * each test an empty folder of its own and deletes it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "fixture_fonts.hpp"
#include "office_fonts/office_fonts.hpp"

using namespace qora::office_fonts;
using namespace qora::test_fonts;

namespace {

// Every test starts from an empty root and leaves nothing behind. The root's name carries the
// process id, so test processes running at the same time never share a folder.
class OfficeFolders : public ::testing::Test {
 protected:
  OfficeFolders() {
    // Removing first clears anything an earlier run with the same process id may have left.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  ~OfficeFolders() override { std::filesystem::remove_all(root); }

  // A copy of a fixture font under another name.
  void place(const std::string& fixture, const std::filesystem::path& as) {
    std::filesystem::create_directories(as.parent_path());
    std::filesystem::copy_file(fixture_fonts() / fixture, as);
  }

  // Each face becomes its path relative to root plus its family, for example "word/b.Otf Dalvor
  // Serif", so the expectations do not depend on where the build directory lies.
  std::vector<std::string> indexed(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> seen;
    for (const auto& font : scan_office_fonts(folders)) {
      seen.push_back(font.file_path.lexically_relative(root).string() + " " + font.family);
    }
    return seen;
  }

  std::filesystem::path root =
      std::filesystem::path(QORA_BINARY_DIR) / ("office-folders-" + std::to_string(::getpid()));
};

}  // namespace

// A missing path and a regular file are dropped. A symlink to a directory is kept under the link's
// own path, and the survivors stay in argument order.
TEST_F(OfficeFolders, OnlyFoldersThatExistAreVisitedInTheirOrder) {
  std::filesystem::create_directories(root / "word");
  std::filesystem::create_directories(root / "excel");
  write_bytes(root / "not-a-folder", "x");
  std::filesystem::create_directory_symlink(root / "excel", root / "excel-link");
  EXPECT_EQ(office_font_dirs(
                {root / "missing", root / "excel-link", root / "not-a-folder", root / "word"}),
            (std::vector<std::filesystem::path>{root / "excel-link", root / "word"}));
  EXPECT_EQ(indexed({root / "missing"}), std::vector<std::string>{});
}

// Only .ttf, .otf and .ttc count, in any letter case. The list is sorted by raw byte order, so
// "C.ttf" comes before "a.TTF" because uppercase letters sort first. "ttf" and ".ttf" have no
// extension, and "f.ttf.bak" ends in .bak.
TEST_F(OfficeFolders, FontFilesAreChosenByExtensionAndSortedByName) {
  for (const char* name : {"b.Otf", "a.TTF", "c.ttc", "C.ttf", "d.woff", "e.dfont", "ttf", ".ttf",
                           "f.ttf.bak", "g.ttf"}) {
    write_bytes(root / name, "");
  }
  // The choice is made by name alone: this directory is listed like a file, and reading it is left
  // to the scan.
  std::filesystem::create_directory(root / "folder.ttf");
  std::vector<std::string> names;
  for (const auto& file : font_files(root)) names.push_back(file.filename().string());
  EXPECT_EQ(names,
            (std::vector<std::string>{"C.ttf", "a.TTF", "b.Otf", "c.ttc", "folder.ttf", "g.ttf"}));
  // A folder that does not exist gives an empty list.
  EXPECT_EQ(font_files(root / "missing"), std::vector<std::filesystem::path>{});
}

TEST_F(OfficeFolders, TheFirstFolderWinsANameAndOnlyReadableFontsAreIndexed) {
  place("light.ttf", root / "word" / "Commune.ttf");
  place("serif.ttf", root / "word" / "b.Otf");
  place("collection.ttc", root / "word" / "c.TTC");
  place("quoted.ttf", root / "word" / "d.woff");
  place("quoted.ttf", root / "word" / "e.dfont");
  place("mac_only.ttf", root / "excel" / "Commune.ttf");        // taken from Word's folder
  place("english_french.ttf", root / "excel" / "commune.ttf");  // another name: letter case counts
  place("symbol_only.ttf", root / "excel" / "a.ttf");           // no readable family: left out
  place("weight_0.ttf", root / "excel" / "symbole.ttf");        // its name is free: indexed
  // An empty file, a directory and a FIFO all carry a font extension, but none may produce an
  // entry.
  write_bytes(root / "excel" / "vide.ttf", "");
  std::filesystem::create_directory(root / "excel" / "dossier.ttf");
  ASSERT_EQ(::mkfifo((root / "excel" / "tube.ttf").c_str(), 0600), 0);  // never waited on
  place("bold_italic.ttf", root / "outlook" / "a.ttf");  // the name a.ttf was never indexed

  // Folders are walked in the order given, and the missing one is skipped. Within each folder
  // files go in name order. A file name already taken by an earlier folder is skipped, but names
  // differ when their letter case differs. A file that fails to read claims no name, so a.ttf in
  // the last folder is still indexed.
  EXPECT_EQ(indexed({root / "word", root / "powerpoint", root / "excel", root / "outlook"}),
            (std::vector<std::string>{
                "word/Commune.ttf Dalvor Sans",
                "word/b.Otf Dalvor Serif",
                "word/c.TTC Premiere du recueil",
                "excel/commune.ttf Family",
                "excel/symbole.ttf Poids Zero",
                "outlook/a.ttf Dalvor Sans",
            }));
}

TEST_F(OfficeFolders, TheIndexIsBuiltOnceAndKeptAsBuilt) {
  place("light.ttf", root / "word" / "a.ttf");
  const FontIndex index({root / "word"});
  // Each of the eight threads writes only its own slot, so the threads never write the same
  // element.
  std::vector<const std::vector<FontFace>*> seen(8);
  {
    // The jthreads join when this block ends, so every slot is filled before it is checked.
    std::vector<std::jthread> requests;
    for (auto& slot : seen) requests.emplace_back([&] { slot = &index.fonts(); });
  }
  for (const auto* fonts : seen) {
    EXPECT_EQ(fonts, seen.front());
  }
  // Every call returned the address of one vector, which shows the scan ran once even under eight
  // concurrent first calls.
  ASSERT_EQ(seen.front()->size(), 1u);

  // Fonts added or removed later are seen by the next process only.
  place("serif.ttf", root / "word" / "b.ttf");
  std::filesystem::remove(root / "word" / "a.ttf");
  ASSERT_EQ(index.fonts().size(), 1u);
  EXPECT_EQ(index.fonts()[0].family, "Dalvor Sans");
}

// The arguments are the family, the index used in the /__polices__/ URL, the weight and the italic
// flag. Double quotes are dropped from the family rather than escaped, so "\"Dal\"vor\" <b>;}"
// becomes "Dalvor <b>;}", and the rest is kept.
TEST(FontFaceRule, QuotesAreRemovedAndTheNameStaysOneCssString) {
  EXPECT_EQ(font_face_rule("Dalvor Sans", 0, 400, false),
            "@font-face{font-family:\"Dalvor Sans\";src:url(\"/__polices__/0\");font-weight:400;"
            "font-style:normal;font-display:swap}\n");
  EXPECT_EQ(font_face_rule("\"Dal\"vor\" <b>;}", 12345, 900, true),
            "@font-face{font-family:\"Dalvor <b>;}\";src:url(\"/__polices__/12345\");"
            "font-weight:900;font-style:italic;font-display:swap}\n");

  // What would end the string early, or keep it from ending, is escaped; the rest is kept.
  struct Case {
    std::string name;
    std::string written;
  };
  // Control characters become CSS hex escapes followed by a space. The space ends the escape, so
  // "\x01" then "b" is written "\1 b" and is not read back as the escape "\1b". A backslash is
  // doubled, NUL becomes U+FFFD, and non-ASCII text passes through as UTF-8.
  const std::vector<Case> cases{
      {"Dalvor\\", "Dalvor\\\\"},
      {"a\\\"b", "a\\\\b"},
      {"Dalvor\n}body{color:red}", "Dalvor\\a }body{color:red}"},
      {"a\rb\fc\td", "a\\d b\\c c\\9 d"},
      {"a\x01" "b\x1f\x7f" "c", "a\\1 b\\1f \\7f c"},
      {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"Caf\u00e9 \u00ab \u2014 \U0001F4DE", "Caf\u00e9 \u00ab \u2014 \U0001F4DE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(font_face_rule(c.name, 1, 400, false),
              "@font-face{font-family:\"" + c.written +
                  "\";src:url(\"/__polices__/1\");font-weight:400;font-style:normal;"
                  "font-display:swap}\n")
        << c.name;
  }
}

// An empty list still gives the header comment line.
TEST(OfficeFontStylesheet, OneRuleOrTwoPerFontInIndexOrder) {
  const std::string first_line =
      "/* Polices de Microsoft Office trouv\u00e9es sur cet ordinateur (office_fonts) */\n";
  EXPECT_EQ(office_font_stylesheet({}), first_line);
  const std::vector<FontFace> fonts{
      {"/f/light.ttf", "Dalvor Sans", "Dalvor Sans Light", 300, false, false},
      {"/f/plain.ttf", "Dalvor", "Dalvor", 500, true, true},
      {"/f/heavy.ttf", "Dalvor \"Sans\"", "Dalvor Sans Heavy", 900, true, true},
  };
  // Each face gets a rule under its family with its own weight and style, and the rule's index is
  // the face's position in the list. When the full name differs from the family, a second rule
  // uses the full name with weight 700 for a bold face, 400 otherwise, and the same style. The
  // "plain" face has both names equal, so it gets one rule, and the heavy face's quotes vanish
  // inside font_face_rule.
  EXPECT_EQ(office_font_stylesheet(fonts), first_line +
                                               font_face_rule("Dalvor Sans", 0, 300, false) +
                                               font_face_rule("Dalvor Sans Light", 0, 400, false) +
                                               font_face_rule("Dalvor", 1, 500, true) +
                                               font_face_rule("Dalvor Sans", 2, 900, true) +
                                               font_face_rule("Dalvor Sans Heavy", 2, 700, true));
}
