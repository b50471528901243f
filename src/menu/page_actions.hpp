#pragma once
// The menu's way to the platform's pages: one page of MENU_PAGES, or the whole platform in the
// browser. No failure reaches a page: a missing or invalid server leads to the launcher.
#include <string_view>

#include "platform/platform.hpp"

namespace qora::menu {

// Opens the MENU_PAGES row `page_id` (any of the 13, shown in the menu or not): a cloud page goes
// to the sibling application; another opens in "main", or, while "main" is absent, in the local
// mode when it has the same page, else in a new "main". An unknown id does nothing.
void open_menu_page(platform::App& app, std::string_view page_id);

// The active server's "/dashboard/" in the desktop's browser.
void open_full_platform(platform::App& app);

}  // namespace qora::menu
