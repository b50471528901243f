/*
 * Holds each editor module's accepted extensions and the flavour's page selection, and answers
 * lookups by a linear scan over these fixed tables.
 */
#include "module/flavour.hpp"

#include "util/text.hpp"

namespace qora::module {

namespace {

constexpr std::array<std::string_view, 12> kDocxExtensions{
    "docx", "docm", "dotx", "dotm", "doc", "odt", "rtf", "txt", "md", "html", "htm", "qora"};
constexpr std::array<std::string_view, 1> kPdfExtensions{"pdf"};
constexpr std::array<std::string_view, 4> kSliderExtensions{"pptx", "ppsx", "potx", "qora"};
constexpr std::array<std::string_view, 7> kVantrelExtensions{"xlsx", "xlsm", "xls", "csv",
                                                             "tsv",  "ods",  "qora"};

struct ModuleExtensions {
  std::string_view module;
  std::span<const std::string_view> extensions;
};

constexpr std::array<ModuleExtensions, 4> kModuleExtensions{{
    {"docx", kDocxExtensions},
    {"pdf", kPdfExtensions},
    {"slider", kSliderExtensions},
    {"vantrel", kVantrelExtensions},
}};

// Computed at compile time: every id in FLAVOUR.pages names a row, so six rows are selected, in
// MENU_PAGES order.
constexpr PageSelection kFlavourPages = select_pages(FLAVOUR.pages);

}  // namespace

// Returns a pointer into the static table, so it stays valid for the whole run; nullptr for an
// unknown id.
const MenuPage* page_by_id(std::string_view id) {
  for (const auto& page : MENU_PAGES) {
    if (page.id == id) return &page;
  }
  return nullptr;
}

// The span views a static array, so callers may keep it; "qora" sits in three of the lists.
std::span<const std::string_view> extensions_for_module(std::string_view module_id) {
  for (const auto& entry : kModuleExtensions) {
    if (entry.module == module_id) return entry.extensions;
  }
  return {};
}

std::span<const MenuPage* const> flavour_pages() { return kFlavourPages.pages(); }

// The same white space as the address rules: a build-time value pasted with a no-break space
// must not pass for an address.
std::string_view public_server(std::string_view compiled) { return trim_white_space(compiled); }

}  // namespace qora::module
