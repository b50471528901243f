#pragma once
// The alerts bridge: a message shown by the page itself through its `window.QORAAlerts` object,
// when it has one with a function for the kind; a page without it shows nothing.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::downloads {

// The one-line script; the message goes in as a JSON string literal, so that quotation marks and
// line breaks reach the page as they are. `kind` is one of the bridge's own method names
// ("success", "error", "info").
std::string page_alert_script(std::string_view kind, std::string_view message);

// Runs the script in the page of the window; a window that is gone or a script that cannot run
// is ignored.
void page_alert(platform::App& app, const std::string& label, std::string_view kind,
                std::string_view message);

}  // namespace qora::downloads
