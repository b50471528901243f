#pragma once
// A window's menu bar, made from the application's menu. The program's accelerators go to the
// window's accel group, so they fire while the web view has the keyboard focus. Predefined items
// take the desktop's usual titles and shortcuts and act on the bar's own window and web view.
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace qora::gtk {

using MenuActivation = std::function<void(const std::string& id)>;

// The window a bar belongs to, and what its About and Hide items name.
struct MenuTarget {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string product_name;
  std::string version;
};

// A new menu bar for `target.window`; choosing an item with an id calls `on_activate` with it.
GtkWidget* build_menu_bar(const platform::Menu& menu, const MenuTarget& target,
                          MenuActivation on_activate);

}  // namespace qora::gtk
