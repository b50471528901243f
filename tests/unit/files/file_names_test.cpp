#include <gtest/gtest.h>

#include "files/file_names.hpp"

using namespace qora::files;

namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(FileNames, SanitizeDropsForbiddenCharactersWithoutCountingThem) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Budget: 2025?.xlsx", 160, "Budget 2025.xlsx"},
      {"a\"b*c/d:e<f>g?h\\i|j", 160, "abcdefghij"},
      {"tab\there\nline\x7F", 160, "tabhereline"},
      {"c1\xC2\x85\xC2\x9F end", 160, "c1 end"},       // U+0085 and U+009F are control characters
      {"::::abcdef", 3, "abc"},                       // dropped characters use no room
      {"été à Zürich", 5, "été"},                     // counted in bytes, characters never cut
      {"été à Zürich", 7, "été "},
      {"\u20ac\u20ac", 5, "\u20ac"},                   // 3 bytes each
      {"bad\xFFname", 160, "bad\xEF\xBF\xBDname"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.text, c.max), c.expected) << c.text;
}

TEST(FileNames, TrimDots) {
  EXPECT_EQ(trim_dots("..a.b.."), "a.b");
  EXPECT_EQ(trim_dots("...."), "");
  EXPECT_EQ(trim_dots(" .a. "), " .a. ");
}

TEST(FileNames, ProposedSaveName) {
  struct Case {
    std::string proposal;
    std::string name;
    std::optional<std::string> extension;
  };
  const std::vector<Case> cases{
      {"  ..Budget: 2025?.xlsx.. ", "Budget 2025.xlsx", "xlsx"},
      {"", "document", std::nullopt},
      {" . . ", "document", std::nullopt},  // dots and spaces in any mix leave nothing
      {". a .", "a", std::nullopt},
      {"...", "document", std::nullopt},
      {"?:*|", "document", std::nullopt},
      {"\xE2\x80\x83Rapport\xC2\xA0", "Rapport", std::nullopt},  // Unicode spaces trimmed
      {"archive.tar.gz", "archive.tar.gz", "gz"},
      {std::string(200, 'x') + ".xlsx", std::string(200, 'x') + ".xlsx", "xlsx"},
      {std::string(250, 'x') + ".xlsx", std::string(250, 'x') + ".xlsx", "xlsx"},  // 255 bytes
      {std::string(300, 'x') + ".xlsx", std::string(255, 'x'), std::nullopt},
      // 160 characters of three bytes each were 480 bytes, more than a folder takes for a name.
      {repeated("\u20ac", 160) + ".xlsx", repeated("\u20ac", 85), std::nullopt},
      {repeated("\u20ac", 83) + ".xlsx", repeated("\u20ac", 83) + ".xlsx", "xlsx"},
  };
  for (const auto& c : cases) {
    const std::string name = proposed_save_name(c.proposal);
    EXPECT_EQ(name, c.name) << c.proposal;
    EXPECT_LE(name.size(), kMaxNameBytes);
    EXPECT_EQ(name_extension(name), c.extension) << c.proposal;
  }
}

TEST(FileNames, ParseExtensionsKeepsShortAlphanumericItems) {
  EXPECT_EQ(parse_extensions(".XLSX, csv,,..,t x t,abcdefghijk"),
            (std::vector<std::string>{"xlsx", "csv"}));
  EXPECT_EQ(parse_extensions(""), std::vector<std::string>{});
  EXPECT_EQ(parse_extensions("csv,CSV,.csv"), (std::vector<std::string>{"csv", "csv", "csv"}));
  EXPECT_EQ(parse_extensions("abcdefghij,x,é,a-b"), (std::vector<std::string>{"abcdefghij", "x"}));
}

TEST(FileNames, NameHeaderUsesTheFormByteSerializer) {
  EXPECT_EQ(form_urlencode_name("Budget 2025.xlsx"), "Budget+2025.xlsx");
  EXPECT_EQ(form_urlencode_name("a*b-c_d~e+f&g"), "a*b-c_d%7Ee%2Bf%26g");
  EXPECT_EQ(form_urlencode_name("été"), "%C3%A9t%C3%A9");
  EXPECT_EQ(form_urlencode_name(""), "");
}
