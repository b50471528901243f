#pragma once
// Making this application the desktop's default for the four spreadsheet kinds of file, and
// telling the user how it went.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace qora::menu {

inline constexpr std::string_view kDefaultAppDialogTitle = "Application par d\u00e9faut";

// ".xlsx", ".xlsm", ... : the spreadsheet module's extensions in their order, without the
// platform's own "qora".
std::vector<std::string> spreadsheet_extensions_text();

// The dialog's text for the number of kinds the desktop accepted (of the four asked).
std::string default_app_message(std::size_t changed);

// The dialog's text when the application is not installed as a desktop application (started
// from its build folder, say), so that the desktop has nothing to make the default.
std::string not_installed_message();

// Asks the desktop for each kind in turn (on the calling thread, the main one), then shows the
// result in a dialog from a short thread of its own, so that the windows keep answering while
// the dialog waits for the user. An application that is not installed asks nothing and says so.
void change_default_application(platform::App& app);

}  // namespace qora::menu
