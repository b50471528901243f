#pragma once
// The application's one menu-event handler: what each item of the menu does.
#include <string>

#include "platform/platform.hpp"

namespace qora::menu {

// Called on the main thread with the id of the chosen item. Ids outside the menu's vocabulary
// do nothing.
void handle_menu_event(platform::App& app, const std::string& id);

}  // namespace qora::menu
