// Making the application the default for spreadsheet files: the four types asked in order, the
// count of those the desktop accepted, and the dialog that tells the user.
#include "menu/default_app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.hpp"

using namespace qora;
using qora::test::Log;

namespace {

const std::string kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const std::string kXls = "application/vnd.ms-excel";
const std::string kOds = "application/vnd.oasis.opendocument.spreadsheet";
const std::string kCsv = "text/csv";

TEST(SpreadsheetExtensions, TheModulesListInOrderWithoutThePlatformsOwn) {
  EXPECT_EQ(menu::spreadsheet_extensions_text(),
            (std::vector<std::string>{".xlsx", ".xlsm", ".xls", ".csv", ".tsv", ".ods"}));
}

TEST(DefaultAppMessage, OneTextPerOutcome) {
  EXPECT_EQ(menu::default_app_message(4),
            "QORA Vantrel ouvre maintenant ces fichiers par d\u00e9faut : "
            ".xlsx, .xlsm, .xls, .csv, .tsv, .ods.");
  EXPECT_EQ(menu::default_app_message(2),
            "QORA Vantrel ouvre maintenant 2 type(s) de fichiers sur 4 par d\u00e9faut. Pour les "
            "autres : gestionnaire de fichiers \u203a Propri\u00e9t\u00e9s \u203a Ouvrir avec "
            "\u203a D\u00e9finir par d\u00e9faut.");
  EXPECT_EQ(menu::default_app_message(0),
            "Le syst\u00e8me a refus\u00e9 le changement. Dans le gestionnaire de fichiers : "
            "s\u00e9lectionnez un fichier \u203a Propri\u00e9t\u00e9s \u203a Ouvrir avec \u203a "
            "choisissez l'application \u203a D\u00e9finir par d\u00e9faut.");
}

TEST(ChangeDefaultApplication, CountsTheTypesTheDesktopAcceptsAndSaysSoInADialog) {
  struct Case {
    std::vector<std::string> refused;
    std::string counted;
  };
  const std::vector<Case> cases{
      {{}, menu::default_app_message(4)},
      {{kXls, kCsv}, menu::default_app_message(2)},
      {{kXlsx, kXls, kOds}, menu::default_app_message(1)},
      {{kXlsx, kXls, kOds, kCsv}, menu::default_app_message(0)},
  };
  for (const auto& c : cases) {
    test::MenuApp shell;
    shell.app.default_apps_fake.refused = c.refused;
    menu::change_default_application(shell.app);
    // Every type is asked, in order, whatever the earlier answers; nothing waits on the queue.
    EXPECT_EQ(shell.app.take_log(), (Log{"default-app " + kXlsx, "default-app " + kXls,
                                         "default-app " + kOds, "default-app " + kCsv}));
    const auto dialogs = shell.dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, "Application par d\u00e9faut");
    EXPECT_EQ(dialogs[0].second, c.counted);
  }
}

// Run from the build folder, the application has no desktop entry: the desktop did not refuse
// anything, there is nothing the user can change in a file manager.
TEST(ChangeDefaultApplication, WithoutADesktopEntrySaysTheApplicationIsNotInstalled) {
  test::MenuApp shell;
  shell.app.default_apps_fake.installed = false;
  menu::change_default_application(shell.app);
  EXPECT_EQ(shell.app.take_log(), Log{});
  const auto dialogs = shell.dialogs(1);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].first, "Application par d\u00e9faut");
  EXPECT_EQ(dialogs[0].second,
            "QORA Vantrel n'est pas install\u00e9e comme application de bureau : elle ne peut donc "
            "pas devenir l'application par d\u00e9faut de ces fichiers. Installez-la, puis "
            "recommencez.");
}

}  // namespace
