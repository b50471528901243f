/*
 * Builds the application menu bar as five submenus in a fixed order: application, edit, the
 * flavour's pages, view and window. Each entry is one of three things: a predefined item that the
 * platform supplies, a separator, or an item with an id from the menu ids. Items with an id also
 * have a French label and an optional accelerator, which is the empty text when absent.
 */
#include "menu/app_menu.hpp"

#include <string>
#include <string_view>

#include "menu/menu_ids.hpp"
#include "module/flavour.hpp"

namespace qora::menu {

namespace {

using platform::MenuItem;
using platform::PredefinedItem;

// Fields not named in the initializer keep their default values, so this kind of item is neither
// predefined, a separator nor a submenu.
MenuItem item(std::string_view id, std::string_view label, std::string_view accelerator = {}) {
  return MenuItem{.id = std::string(id), .label = std::string(label),
                  .accelerator = std::string(accelerator)};
}

MenuItem predefined(PredefinedItem kind) { return MenuItem{.predefined = kind}; }

MenuItem separator() { return MenuItem{.separator = true}; }

// A submenu carries a label and children but no id.
MenuItem submenu(std::string_view title, std::vector<MenuItem> children) {
  return MenuItem{.label = std::string(title), .children = std::move(children)};
}

// The desktop has no "Hide Others": the application submenu goes without it.
MenuItem application_submenu() {
  // The flavour's name titles this submenu and completes the quit label, which reads "Quitter "
  // followed by that name.
  const std::string product(module::FLAVOUR.name);
  return submenu(product, {
      predefined(PredefinedItem::About),
      item(kUpdate, "Rechercher une mise \u00e0 jour\u2026"),
      separator(),
      item(kDefaultApp, "D\u00e9finir comme application par d\u00e9faut\u2026"),
      item(kServer, "Se connecter \u00e0 un serveur QORA\u2026", "CmdOrCtrl+,"),
      separator(),
      predefined(PredefinedItem::Hide),
      separator(),
      item(kQuit, "Quitter " + product, "CmdOrCtrl+Q"),
  });
}

MenuItem edit_submenu() {
  return submenu("\u00c9dition", {
      predefined(PredefinedItem::Undo),
      predefined(PredefinedItem::Redo),
      separator(),
      predefined(PredefinedItem::Cut),
      predefined(PredefinedItem::Copy),
      predefined(PredefinedItem::Paste),
      predefined(PredefinedItem::SelectAll),
  });
}

// The pages this flavour shows, in the table's order, then the whole platform and reload.
MenuItem platform_submenu() {
  std::vector<MenuItem> children;
  // Each page item's id is kPagePrefix followed by the page id, and a page without an accelerator
  // gets the empty one.
  for (const module::MenuPage* page : module::flavour_pages()) {
    children.push_back(item(std::string(kPagePrefix) + std::string(page->id), page->label,
                            page->accelerator.value_or(std::string_view())));
  }
  children.push_back(separator());
  children.push_back(item(kFull, "Ouvrir la plateforme QORA compl\u00e8te"));
  children.push_back(item(kReload, "Recharger la page", "CmdOrCtrl+R"));
  return submenu("Dalvor", std::move(children));
}

MenuItem view_submenu() {
  return submenu("Affichage", {
      item(kZoomIn, "Agrandir", "CmdOrCtrl+="),
      item(kZoomOut, "R\u00e9duire", "CmdOrCtrl+-"),
      item(kZoomReset, "Taille r\u00e9elle", "CmdOrCtrl+0"),
      separator(),
      predefined(PredefinedItem::ToggleFullScreen),
  });
}

MenuItem window_submenu() {
  return submenu("Fen\u00eatre", {
      predefined(PredefinedItem::Minimize),
      predefined(PredefinedItem::Zoom),
      separator(),
      predefined(PredefinedItem::CloseWindow),
  });
}

}  // namespace

// The result always holds a menu; nothing in building it can fail here.
Result<platform::Menu> build_app_menu(platform::App&) {
  return platform::Menu{application_submenu(), edit_submenu(), platform_submenu(), view_submenu(),
                        window_submenu()};
}

}  // namespace qora::menu
