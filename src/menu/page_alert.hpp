#pragma once
// The alerts bridge: a short notice shown by the page itself, through the `window.QORAAlerts`
// object that platform and offline pages may define. A page without it shows nothing.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::menu {

// The script that calls QORAAlerts.<kind>(message) only when that member is a function. `kind`
// is a short ASCII word of this program's own ("info"); the message travels as a JSON string.
std::string page_alert_script(std::string_view kind, std::string_view message);

// Runs the alert script in the window's current page; a page that cannot run it is ignored.
void page_alert(platform::Window& window, std::string_view kind, std::string_view message);

}  // namespace qora::menu
