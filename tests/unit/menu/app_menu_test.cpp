// The menu bar as the build hands it to the platform: five submenus, the program's items with
// their ids, labels and accelerators, and the predefined items in their places.
#include "menu/app_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.hpp"

using namespace qora;
using platform::MenuItem;
using platform::PredefinedItem;

namespace {

// Gives each predefined kind the name used in the "[kind]" lines. None and any kind outside the
// switch fall through to "?", so an unexpected kind shows up as a readable mismatch in the diff.
std::string predefined_name(PredefinedItem kind) {
  switch (kind) {
    case PredefinedItem::About: return "About";
    case PredefinedItem::Hide: return "Hide";
    case PredefinedItem::Undo: return "Undo";
    case PredefinedItem::Redo: return "Redo";
    case PredefinedItem::Cut: return "Cut";
    case PredefinedItem::Copy: return "Copy";
    case PredefinedItem::Paste: return "Paste";
    case PredefinedItem::SelectAll: return "Select All";
    case PredefinedItem::ToggleFullScreen: return "Toggle Full Screen";
    case PredefinedItem::Minimize: return "Minimize";
    case PredefinedItem::Zoom: return "Zoom";
    case PredefinedItem::CloseWindow: return "Close Window";
    case PredefinedItem::None: break;
  }
  return "?";
}

// One line per entry: "# title" opens a submenu, "---" is a separator, "[kind]" a predefined
// item, "id | label | accelerator" an item of the program.
std::vector<std::string> lines(const platform::Menu& menu) {
  std::vector<std::string> out;
  for (const MenuItem& entry : menu) {
    // The tests run in this order: separator, then predefined kind, then children. An entry that
    // is both predefined and has children prints only as "[kind]". An entry with no flag and no
    // children prints as a program item, even with an empty id.
    if (entry.separator) {
      out.push_back("---");
    } else if (entry.predefined != PredefinedItem::None) {
      out.push_back("[" + predefined_name(entry.predefined) + "]");
    } else if (!entry.children.empty()) {
      out.push_back("# " + entry.label);
      // The recursion flattens each submenu straight after its "# title" line, so nesting shows
      // only through the order of lines. A submenu with no children would print as an "id | label
      // | accelerator" line instead.
      for (auto& line : lines(entry.children)) out.push_back(std::move(line));
    } else {
      // An empty accelerator still leaves the trailing " | ". That is why items such as "update"
      // end with "| " in the expected list.
      out.push_back(entry.id + " | " + entry.label + " | " + entry.accelerator);
    }
  }
  return out;
}

TEST(AppMenu, HoldsTheFiveSubmenusWithTheirItemsInOrder) {
  fake::FakeApp app;
  const auto menu = menu::build_app_menu(app);
  // The ASSERT stops the test before `*menu` is dereferenced when the build failed.
  ASSERT_TRUE(menu.ok());
  const std::vector<std::string> got = lines(*menu);
  const std::vector<std::string> want{
      "# QORA Vantrel",
      "[About]",
      "update | Rechercher une mise \u00e0 jour\u2026 | ",
      "---",
      "default-app | D\u00e9finir comme application par d\u00e9faut\u2026 | ",
      "server | Se connecter \u00e0 un serveur QORA\u2026 | CmdOrCtrl+,",
      "---",
      "[Hide]",
      "---",
      "quit | Quitter QORA Vantrel | CmdOrCtrl+Q",
      "# \u00c9dition",
      "[Undo]",
      "[Redo]",
      "---",
      "[Cut]",
      "[Copy]",
      "[Paste]",
      "[Select All]",
      "# Dalvor",
      "page:home | Accueil et mod\u00e8les | CmdOrCtrl+Shift+H",
      "page:sheet | Nouveau classeur (QORA Vantrel) | CmdOrCtrl+Shift+T",
      "page:collect | Collecte : classeurs \u00e0 remplir | CmdOrCtrl+Shift+L",
      "page:outbox | Collecte : mes envois | ",
      "page:parcels | Collecte : recevoir des fiches | ",
      "page:shared | Partag\u00e9s avec moi | ",
      "---",
      "full | Ouvrir la plateforme QORA compl\u00e8te | ",
      "reload | Recharger la page | CmdOrCtrl+R",
      "# Affichage",
      "zoom-in | Agrandir | CmdOrCtrl+=",
      "zoom-out | R\u00e9duire | CmdOrCtrl+-",
      "zoom-reset | Taille r\u00e9elle | CmdOrCtrl+0",
      "---",
      "[Toggle Full Screen]",
      "# Fen\u00eatre",
      "[Minimize]",
      "[Zoom]",
      "---",
      "[Close Window]",
  };
  // The whole-vector comparison fails on any added, missing or reordered entry, and gtest prints
  // both vectors.
  EXPECT_EQ(got, want);
}

TEST(AppMenu, SubmenusAndPredefinedItemsCarryNoIdOfTheProgram) {
  fake::FakeApp app;
  const auto menu = menu::build_app_menu(app);
  ASSERT_TRUE(menu.ok());
  // Exactly five top-level entries, each treated below as a submenu. An assertion here keeps the
  // loop from running over an unexpected shape.
  ASSERT_EQ(menu->size(), 5u);
  for (const MenuItem& submenu : *menu) {
    // The label is streamed so a failure names the submenu that carries an id.
    EXPECT_TRUE(submenu.id.empty()) << submenu.label;
    for (const MenuItem& entry : submenu.children) {
      // Only predefined items and separators are checked here. The ids of the program's own items
      // are pinned by the first test's full listing.
      if (entry.predefined != PredefinedItem::None || entry.separator) {
        EXPECT_TRUE(entry.id.empty() && entry.label.empty() && entry.accelerator.empty());
      }
    }
  }
  // Building it touches no window and no setting.
  EXPECT_TRUE(app.log.empty());
}

}  // namespace
