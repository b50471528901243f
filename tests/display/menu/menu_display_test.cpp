// The real application's menu under a display. Each test runs one scenario of
// menu_scenario_runner in a process of its own, from a sandbox laid out like an installed
// program with the local mode (bin/ beside share/qora-vantrel/), with its own configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.hpp"
#include "../support/runner_sandbox.hpp"
#include "scenario_results.hpp"

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;
using qora::scenario::Finished;
using qora::scenario::run_scenario;
using qora::scenario::single_result;

// The local mode's home page: a text field, and a record of the keys and copies that reach it
// and of the close requests it receives.
const char* kHomePage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Accueil</title>
</head><body><input id="champ" value="bonjour tout le monde">
<script>
window.__keys = [];
document.addEventListener('keydown', (e) => window.__keys.push((e.ctrlKey ? 'Ctrl+' : '') + e.key));
document.addEventListener('copy', () => { window.__copies = (window.__copies || 0) + 1; });
window.Dalvor = { File: { closeRequested() { window.__asked = (window.__asked || 0) + 1; } } };
</script></body></html>)";

std::string unique_identifier() {
  return qora::display_testing::unique_identifier("org.qora.vantrel.menu");
}

class MenuDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(box.lay_out(QORA_BINARY_DIR, "menu", MENU_RUNNER));
    fs::create_directories(box.home_page().parent_path());
    std::ofstream(box.home_page(), std::ios::binary) << kHomePage;
  }

  Finished run(const std::string& name, const std::string& identifier = unique_identifier()) {
    return run_scenario({runner.string(), name, identifier}, std::chrono::seconds(90));
  }

  qora::display_testing::RunnerSandbox box;
  const fs::path& sandbox = box.root;
  const fs::path& runner = box.runner;
};

TEST_F(MenuDisplay, EveryKindOfWindowHasTheMenuBarWithItsItemsInOrder) {
  const Finished finished = run("bars");
  ASSERT_EQ(finished.exit_code, 0) << finished.out << finished.err;
  const ojson result = single_result(finished);
  EXPECT_FALSE(result.contains("build_error"));
  // The edit keys are only shown ("page:"): the page receives them itself.
  const ojson expected = ojson::parse(R"([
    "# QORA Vantrel",
    "About QORA Vantrel | ",
    "Rechercher une mise à jour… | ",
    "---",
    "Définir comme application par défaut… | ",
    "Se connecter à un serveur QORA… | window:<Primary>comma",
    "---",
    "Hide QORA Vantrel | ",
    "---",
    "Quitter QORA Vantrel | window:<Primary>q",
    "# Édition",
    "Undo | page:<Primary>z",
    "Redo | page:<Primary><Shift>z",
    "---",
    "Cut | page:<Primary>x",
    "Copy | page:<Primary>c",
    "Paste | page:<Primary>v",
    "Select All | page:<Primary>a",
    "# Dalvor",
    "Accueil et modèles | window:<Primary><Shift>h",
    "Nouveau classeur (QORA Vantrel) | window:<Primary><Shift>t",
    "Collecte : classeurs à remplir | window:<Primary><Shift>l",
    "Collecte : mes envois | ",
    "Collecte : recevoir des fiches | ",
    "Partagés avec moi | ",
    "---",
    "Ouvrir la plateforme QORA complète | ",
    "Recharger la page | window:<Primary>r",
    "# Affichage",
    "Agrandir | window:<Primary>equal",
    "Réduire | window:<Primary>minus",
    "Taille réelle | window:<Primary>0",
    "---",
    "Toggle Full Screen | window:F11",
    "# Fenêtre",
    "Minimize | ",
    "Zoom | ",
    "---",
    "Close Window | window:<Primary>w"
  ])");
  for (const char* label : {"settings", "local", "main", "popup-1"}) {
    EXPECT_EQ(result["bars"][label], expected) << label;
  }
}

TEST_F(MenuDisplay, KeysInTheLocalWindowCopyZoomReloadAndQuit) {
  const Finished finished = run("keys");
  const ojson result = single_result(finished);
  // Ctrl+C reached the page, which copied its own selection.
  EXPECT_EQ(result["clipboard"], "bonjour");
  EXPECT_EQ(result["page_after_copy"]["copies"], 1);
  EXPECT_EQ(result["page_after_copy"]["keys"], ojson::parse(R"(["Ctrl+c"])"));
  EXPECT_EQ(result["saved_zoom"], 1.1);
  EXPECT_DOUBLE_EQ(result["view_zoom"].get<double>(), 1.1);
  EXPECT_EQ(result["reloaded"], true);
  EXPECT_FALSE(result.contains("timeout"));
  // Ctrl+Q with nothing modified.
  EXPECT_EQ(finished.exit_code, 0) << finished.err;
}

TEST_F(MenuDisplay, QuitWithAModifiedDocumentAsksItsPageFirst) {
  const Finished finished = run("quit-modified");
  const ojson result = single_result(finished);
  EXPECT_EQ(result["asked"], true);
  EXPECT_EQ(result["local_still_open"], true);
  EXPECT_FALSE(result.contains("timeout"));
  // The page's "fermer" closed the window and the quit went on to its end.
  EXPECT_EQ(finished.exit_code, 0) << finished.err;
}

// An installed copy finds its icon in the icon theme by name (here beside the program, as the
// build lays it out): About shows that icon. Without it, the windows' built-in picture. Started
// without an installed desktop entry, the default-application item says why it cannot work.
TEST_F(MenuDisplay, AboutShowsTheApplicationsLogoAndAnUninstalledCopyIsToldSo) {
  const std::string not_installed =
      "QORA Vantrel n'est pas install\u00e9e comme application de bureau : elle ne peut donc pas "
      "devenir l'application par d\u00e9faut de ces fichiers. Installez-la, puis recommencez.";
  fs::copy(fs::path(QORA_BINARY_DIR) / "share" / "icons", sandbox / "share" / "icons",
           fs::copy_options::recursive);
  Finished finished = run("about-default-app");
  ASSERT_EQ(finished.exit_code, 0) << finished.out << finished.err;
  ojson result = single_result(finished);
  EXPECT_EQ(result["theme_has_icon"], true);
  EXPECT_EQ(result["logo_icon_name"], "qora-vantrel");
  EXPECT_EQ(result["dialog"], ojson::array({"Application par d\u00e9faut", not_installed}));

  fs::remove_all(sandbox / "share" / "icons");
  finished = run("about-default-app");
  ASSERT_EQ(finished.exit_code, 0) << finished.out << finished.err;
  result = single_result(finished);
  if (result["theme_has_icon"] == true) GTEST_SKIP() << "the application's icon is installed";
  EXPECT_EQ(result["logo_icon_name"], nullptr);
  EXPECT_EQ(result["logo_picture"], true);
}

TEST_F(MenuDisplay, PredefinedItemsAndTheDefaultApplicationActOnTheirWindow) {
  // The application's desktop entry, installed as the package would install it.
  const std::string identifier = unique_identifier();
  const fs::path entry = sandbox / "data" / "applications" / (identifier + ".desktop");
  fs::create_directories(entry.parent_path());
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=QORA Vantrel\nExec=/bin/true %U\n"
                          "MimeType=text/csv;\n";
  const Finished finished = run("items", identifier);
  ASSERT_EQ(finished.exit_code, 0) << finished.out << finished.err;
  const ojson result = single_result(finished);
  EXPECT_EQ(result["copied"], "monde");
  EXPECT_EQ(result["about"], ojson::parse(R"(["QORA Vantrel", "0.2.4"])"));
  EXPECT_EQ(result["dialog"][0], "Application par d\u00e9faut");
  EXPECT_EQ(result["dialog"][1],
            "QORA Vantrel ouvre maintenant ces fichiers par d\u00e9faut : "
            ".xlsx, .xlsm, .xls, .csv, .tsv, .ods.");
  const std::string mimeapps = result["mimeapps"];
  for (const std::string type :
       {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.ms-excel", "application/vnd.oasis.opendocument.spreadsheet", "text/csv"}) {
    EXPECT_NE(mimeapps.find(type + "=" + identifier + ".desktop"), std::string::npos)
        << type << " in\n" << mimeapps;
  }
  EXPECT_EQ(result["page_answers_under_dialog"], "Accueil");
  EXPECT_EQ(result["close_asked_page"], true);
  EXPECT_EQ(result["local_still_open"], true);
  EXPECT_EQ(result["dialog_gone"], true);
}

}  // namespace
