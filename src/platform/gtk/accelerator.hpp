#pragma once
// Menu accelerators are written "CmdOrCtrl+Shift+H"; GTK wants "<Primary><Shift>h".
#include <optional>
#include <string>
#include <string_view>

namespace qora::gtk {

// The GTK form of an accelerator, or nullopt when a modifier or the key is not understood.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace qora::gtk
