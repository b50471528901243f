#pragma once
// The constant tables that make this build the spreadsheet flavour of the desktop shell: the
// flavour record, the platform's pages, the public server, the file types of each editor module,
// the update channel and the types claimed as default handler.
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace qora::module {

struct MenuPage {
  std::string_view id;
  std::string_view label;
  std::string_view path;
  std::optional<std::string_view> accelerator;
};

inline constexpr std::array<MenuPage, 13> MENU_PAGES{{
    {"home", "Accueil et mod\u00e8les", "/dalvor/app/", "CmdOrCtrl+Shift+H"},
    {"docx", "Nouveau document (QORA docx)", "/dalvor/docx/nouveau/", "CmdOrCtrl+Shift+D"},
    {"sheet", "Nouveau classeur (QORA Vantrel)", "/dalvor/vantrel/nouveau/", "CmdOrCtrl+Shift+T"},
    {"slides", "Nouvelle pr\u00e9sentation (QORA Slide)", "/dalvor/slider/nouveau/",
     "CmdOrCtrl+Shift+S"},
    {"pdf", "Ouvrir / cr\u00e9er un PDF (QORA PDF)", "/dalvor/pdf/nouveau/", "CmdOrCtrl+Shift+P"},
    {"collect", "Collecte : classeurs \u00e0 remplir", "/dalvor/vantrel/collecte/",
     "CmdOrCtrl+Shift+L"},
    {"outbox", "Collecte : mes envois", "/dalvor/vantrel/collecte/envois/", std::nullopt},
    {"parcels", "Collecte : recevoir des fiches", "/dalvor/vantrel/colis/", std::nullopt},
    {"shared", "Partag\u00e9s avec moi", "/dalvor/app/?view=shared", std::nullopt},
    {"cloud", "Mes fichiers (QORA Cloud)", "/cloud/", std::nullopt},
    {"prompt", "QORA Prompt : s\u00e9ances de r\u00e9union", "/prompt/", std::nullopt},
    {"agenda", "Agenda et audiences", "/agenda/", std::nullopt},
    {"seals", "Sceaux d'authenticit\u00e9", "/sceaux/", std::nullopt},
}};

struct Flavour {
  std::string_view name;
  std::string_view module;
  std::array<std::string_view, 6> pages;
};

inline constexpr Flavour FLAVOUR{
    "QORA Vantrel",
    "vantrel",
    {"home", "sheet", "collect", "outbox", "parcels", "shared"},
};

// The maker's public site, chosen at build time (empty: no personal account is offered).
// Readers trim it first; see public_server().
extern const std::string_view PUBLIC_SERVER;

inline constexpr std::array<std::string_view, 4> MODULE_IDS{"docx", "vantrel", "slider", "pdf"};

inline constexpr std::string_view UPDATE_CHANNEL = "vantrel";

inline constexpr std::array<std::string_view, 4> DEFAULT_APP_TYPES{
    "org.openxmlformats.spreadsheetml.sheet",
    "com.microsoft.excel.xls",
    "org.oasis-open.opendocument.spreadsheet",
    "public.comma-separated-values-text",
};

// The same four kinds of file as this desktop names them (MIME types), in the same order.
inline constexpr std::array<std::string_view, 4> DEFAULT_APP_MIME_TYPES{
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.ms-excel",
    "application/vnd.oasis.opendocument.spreadsheet",
    "text/csv",
};

// The first row whose id equals `id` exactly (case-sensitive), or nothing.
const MenuPage* page_by_id(std::string_view id);

// The extensions accepted by the editor module `module_id`; empty for an unknown id.
std::span<const std::string_view> extensions_for_module(std::string_view module_id);

// The rows of MENU_PAGES whose id is among `ids`, in table order, each row at most once. An id
// that no row has adds nothing: only rows that exist are counted, so no reader meets a missing
// one.
struct PageSelection {
  std::array<const MenuPage*, MENU_PAGES.size()> rows{};
  std::size_t count = 0;
  constexpr std::span<const MenuPage* const> pages() const { return {rows.data(), count}; }
};

constexpr PageSelection select_pages(std::span<const std::string_view> ids) {
  PageSelection selection;
  for (const auto& page : MENU_PAGES) {
    for (const std::string_view id : ids) {
      if (page.id == id) {
        selection.rows[selection.count++] = &page;
        break;
      }
    }
  }
  return selection;
}

// The rows of MENU_PAGES that the flavour shows, in table order.
std::span<const MenuPage* const> flavour_pages();

// The compiled public server without white space at either end; empty means none.
std::string_view public_server(std::string_view compiled = PUBLIC_SERVER);

}  // namespace qora::module
