/*
 * Checks the page table and the flavour built on it. Page lookup by id is exact and can reach
 * pages the flavour does not show. The shown pages follow table order, drop unknown ids and list
 * each row once. Extension lists are looked up by exact module name. The compiled public server is
 * read with Unicode white space trimmed from both ends.
 */
#include <gtest/gtest.h>

#include "module/flavour.hpp"

using namespace qora::module;

TEST(Flavour, PageLookupIsExactAndReachesPagesTheFlavourDoesNotShow) {
  // cloud and seals are found by id even though they are not among the shown pages checked below.
  ASSERT_NE(page_by_id("cloud"), nullptr);
  EXPECT_EQ(page_by_id("cloud")->path, "/cloud/");
  ASSERT_NE(page_by_id("seals"), nullptr);
  EXPECT_EQ(page_by_id("seals")->label, "Sceaux d'authenticit\u00e9");
  // Lookup is case-sensitive: "Home" does not find the home row.
  EXPECT_EQ(page_by_id("Home"), nullptr);
  EXPECT_EQ(page_by_id(""), nullptr);
  EXPECT_EQ(page_by_id("slides")->path, "/dalvor/slider/nouveau/");
}

TEST(Flavour, ShownPagesInTableOrderWithTheirAccelerators) {
  std::vector<std::string> labels;
  std::vector<std::string> accelerators;
  for (const MenuPage* page : flavour_pages()) {
    labels.emplace_back(page->label);
    // A page without an accelerator is shown as an empty string.
    accelerators.emplace_back(page->accelerator.value_or(""));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Accueil et mod\u00e8les", "Nouveau classeur (QORA Vantrel)",
                        "Collecte : classeurs \u00e0 remplir", "Collecte : mes envois",
                        "Collecte : recevoir des fiches", "Partag\u00e9s avec moi"}));
  EXPECT_EQ(accelerators, (std::vector<std::string>{"CmdOrCtrl+Shift+H", "CmdOrCtrl+Shift+T",
                                                    "CmdOrCtrl+Shift+L", "", "", ""}));
}

// A flavour may list an id that no page row has (a typing slip, a page dropped from the table):
// it adds nothing, and no reader meets an empty row.
TEST(Flavour, ShownPagesSkipIdsWithoutARowAndTakeEachRowOnce) {
  const auto ids_of = [](std::span<const MenuPage* const> pages) {
    std::vector<std::string_view> ids;
    // A null entry would appear as "(none)", so a returned empty row fails the comparison instead
    // of crashing.
    for (const MenuPage* page : pages) ids.push_back(page ? page->id : "(none)");
    return ids;
  };
  struct Case {
    std::vector<std::string_view> listed;
    std::vector<std::string_view> shown;
  };
  const std::vector<Case> cases{
      {{"seals", "nowhere", "home", "Home"}, {"home", "seals"}},
      {{"home", "home", "sheet"}, {"home", "sheet"}},
      {{"nowhere"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids_of(select_pages(c.listed).pages()), c.shown);
  }
}

TEST(Flavour, ExtensionsByModule) {
  struct Case {
    const char* module;
    std::size_t count;
    bool takes_qora;
  };
  // Module names match exactly, so "Vantrel" and the empty name get no extensions, and only some
  // modules include qora.
  for (const Case& c : {Case{"vantrel", 7, true}, Case{"docx", 12, true}, Case{"slider", 4, true},
                        Case{"pdf", 1, false}, Case{"sheet", 0, false}, Case{"Vantrel", 0, false},
                        Case{"", 0, false}}) {
    auto list = extensions_for_module(c.module);
    EXPECT_EQ(list.size(), c.count) << c.module;
    EXPECT_EQ(std::find(list.begin(), list.end(), "qora") != list.end(), c.takes_qora) << c.module;
  }
  auto vantrel = extensions_for_module(FLAVOUR.module);
  // The flavour's own module gives its extensions in this fixed order, with qora last.
  EXPECT_EQ(std::vector<std::string_view>(vantrel.begin(), vantrel.end()),
            (std::vector<std::string_view>{"xlsx", "xlsm", "xls", "csv", "tsv", "ods", "qora"}));
}

TEST(Flavour, PublicServerIsTrimmedByItsReaders) {
  // The build sets no public server by default.
  EXPECT_EQ(public_server(), "");
  // The update channel is the flavour's module name.
  EXPECT_EQ(UPDATE_CHANNEL, FLAVOUR.module);
}

TEST(Flavour, PublicServerLosesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    const char* compiled;
    const char* read;
  };
  // Trimming removes Unicode white space at both ends, including NEL, the line separator and the
  // narrow no-break space. Inner white space stays, an all-white-space value becomes empty, and
  // the zero-width space is kept.
  for (const Case c : {Case{"https://p.example", "https://p.example"},
                       Case{" \thttps://p.example\r\n", "https://p.example"},
                       Case{"\u00a0https://p.example\u2003", "https://p.example"},
                       Case{"\u3000\u0085https://p.example\u2028\u202f", "https://p.example"},
                       Case{"https://p.example/\u00a0x", "https://p.example/\u00a0x"},
                       Case{"\u00a0\u2009\u3000", ""},
                       Case{"\u200b", "\u200b"}}) {  // a zero-width space is no white space
    EXPECT_EQ(public_server(c.compiled), c.read) << c.compiled;
  }
}
