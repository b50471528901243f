#pragma once
// A window's menu bar, made from the application's menu. Accelerators go to the window's accel
// group, so they fire while the web view has the keyboard focus.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace qora::gtk {

using MenuActivation = std::function<void(const std::string& id)>;

// A new menu bar for `window`; choosing an item with an id calls `on_activate` with it.
GtkWidget* build_menu_bar(const platform::Menu& menu, GtkWindow* window,
                          MenuActivation on_activate);

}  // namespace qora::gtk
