#include "platform/gtk/menu_bar.hpp"

#include <cstdio>

#include "platform/gtk/accelerator.hpp"

namespace qora::gtk {

namespace {

struct MenuContext {
  GtkAccelGroup* accelerators;
  MenuActivation on_activate;
};

constexpr const char* kItemIdKey = "qora-menu-id";

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* context = static_cast<MenuContext*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id) context->on_activate(id);
}

void add_accelerator(GtkWidget* item, const std::string& accelerator, GtkAccelGroup* group) {
  guint key = 0;
  GdkModifierType modifiers{};
  if (const auto gtk = gtk_accelerator(accelerator)) gtk_accelerator_parse(gtk->c_str(), &key, &modifiers);
  if (key == 0) {
    std::fprintf(stderr, "menu accelerator not understood: %s\n", accelerator.c_str());
    return;
  }
  gtk_widget_add_accelerator(item, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
}

void fill(GtkMenuShell* shell, const platform::Menu& items, MenuContext* context) {
  for (const auto& entry : items) {
    if (entry.separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
    if (!entry.children.empty()) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(submenu), context->accelerators);
      fill(GTK_MENU_SHELL(submenu), entry.children, context);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (!entry.id.empty()) {
      g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), context);
      if (!entry.accelerator.empty()) add_accelerator(item, entry.accelerator, context->accelerators);
    }
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

GtkWidget* build_menu_bar(const platform::Menu& menu, GtkWindow* window,
                          MenuActivation on_activate) {
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accelerators);
  g_object_unref(accelerators);
  GtkWidget* bar = gtk_menu_bar_new();
  // The bar owns the context its items call back into.
  auto* context = new MenuContext{accelerators, std::move(on_activate)};
  g_object_set_data_full(G_OBJECT(bar), "qora-menu-context", context,
                         [](gpointer data) { delete static_cast<MenuContext*>(data); });
  fill(GTK_MENU_SHELL(bar), menu, context);
  return bar;
}

}  // namespace qora::gtk
