#pragma once
// The application's one menu bar, shared by all its windows: the program's items (each sends
// its id to the menu-event handler) and the desktop's predefined items (edit, hide, full screen,
// window commands), in five submenus.
#include "platform/platform.hpp"
#include "util/result.hpp"

namespace qora::menu {

// Built once while the application is built, from compiled constants only (the flavour and its
// pages): no settings, no window. Nothing in it can fail.
Result<platform::Menu> build_app_menu(platform::App& app);

}  // namespace qora::menu
