#include "platform/gtk/menu_bar.hpp"

#include <array>
#include <cstdio>

#include "platform/gtk/accelerator.hpp"

namespace qora::gtk {

namespace {

using platform::PredefinedItem;

struct MenuContext {
  GtkAccelGroup* accelerators;
  MenuActivation on_activate;
  MenuTarget target;
};

constexpr const char* kItemIdKey = "qora-menu-id";
constexpr const char* kPredefinedKey = "qora-menu-predefined";

// ---------------------------------------------------------------------------------------------
// Predefined items

void show_about(const MenuTarget& target) {
  // One dialog per window, kept by GTK and presented again on the next request. When the icon
  // theme holds the application's icon, the windows take it by name and carry no picture the
  // dialog could take: it gets the same name. Otherwise the windows' built-in picture, which the
  // dialog takes by default.
  if (const gchar* icon_name = gtk_window_get_default_icon_name()) {
    gtk_show_about_dialog(target.window, "program-name", target.product_name.c_str(), "version",
                          target.version.c_str(), "logo-icon-name", icon_name, nullptr);
    return;
  }
  gtk_show_about_dialog(target.window, "program-name", target.product_name.c_str(), "version",
                        target.version.c_str(), "logo", gtk_window_get_icon(target.window),
                        nullptr);
}

// Iconifies the application's shown windows; a hidden window stays as it is, so that it does
// not come back minimized the next time it is shown.
void hide_application(const MenuTarget& target) {
  GtkApplication* application = gtk_window_get_application(target.window);
  if (!application) return;
  for (GList* item = gtk_application_get_windows(application); item; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    if (gtk_widget_get_visible(window)) gtk_window_iconify(GTK_WINDOW(window));
  }
}

void edit(const MenuTarget& target, const char* command) {
  webkit_web_view_execute_editing_command(target.view, command);
}

void toggle_full_screen(const MenuTarget& target) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(target.window));
  if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(target.window);
  } else {
    gtk_window_fullscreen(target.window);
  }
}

void toggle_maximized(const MenuTarget& target) {
  if (gtk_window_is_maximized(target.window)) {
    gtk_window_unmaximize(target.window);
  } else {
    gtk_window_maximize(target.window);
  }
}

// Who gets the shortcut: the window (an accelerator that fires before the page sees the key),
// or the page itself, for the edit keys that a web office application handles on its own; the
// menu then only shows the key.
enum class KeyGoesTo { Window, Page };

struct PredefinedForm {
  PredefinedItem kind;
  const char* title;
  bool titled_with_product;  // "About QORA Vantrel"
  const char* accelerator;   // GTK form, "" for none
  KeyGoesTo key_goes_to;
  void (*run)(const MenuTarget&);
};

// GNOME's English titles and usual shortcuts. Hide and Minimize have no application shortcut
// on this desktop (the window manager owns minimizing), so none is taken from the page.
constexpr std::array<PredefinedForm, 12> kPredefinedForms{{
    {PredefinedItem::About, "About", true, "", KeyGoesTo::Window, show_about},
    {PredefinedItem::Hide, "Hide", true, "", KeyGoesTo::Window, hide_application},
    {PredefinedItem::Undo, "Undo", false, "<Primary>z", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_UNDO); }},
    {PredefinedItem::Redo, "Redo", false, "<Primary><Shift>z", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_REDO); }},
    {PredefinedItem::Cut, "Cut", false, "<Primary>x", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_CUT); }},
    {PredefinedItem::Copy, "Copy", false, "<Primary>c", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_COPY); }},
    {PredefinedItem::Paste, "Paste", false, "<Primary>v", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_PASTE); }},
    {PredefinedItem::SelectAll, "Select All", false, "<Primary>a", KeyGoesTo::Page,
     [](const MenuTarget& t) { edit(t, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {PredefinedItem::ToggleFullScreen, "Toggle Full Screen", false, "F11", KeyGoesTo::Window,
     toggle_full_screen},
    {PredefinedItem::Minimize, "Minimize", false, "", KeyGoesTo::Window,
     [](const MenuTarget& t) { gtk_window_iconify(t.window); }},
    {PredefinedItem::Zoom, "Zoom", false, "", KeyGoesTo::Window, toggle_maximized},
    // Through the window's close request, so that its close guard runs.
    {PredefinedItem::CloseWindow, "Close Window", false, "<Primary>w", KeyGoesTo::Window,
     [](const MenuTarget& t) { gtk_window_close(t.window); }},
}};

const PredefinedForm* predefined_form(PredefinedItem kind) {
  for (const auto& form : kPredefinedForms) {
    if (form.kind == kind) return &form;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* context = static_cast<MenuContext*>(data);
  if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey))) {
    context->on_activate(id);
    return;
  }
  const auto kind = static_cast<PredefinedItem>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kPredefinedKey)));
  if (const PredefinedForm* form = predefined_form(kind)) form->run(context->target);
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

GtkWidget* predefined_item(const PredefinedForm& form, MenuContext* context) {
  const std::string title = form.titled_with_product
                                ? std::string(form.title) + " " + context->target.product_name
                                : std::string(form.title);
  GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
  g_object_set_data(G_OBJECT(item), kPredefinedKey, GINT_TO_POINTER(static_cast<int>(form.kind)));
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), context);
  if (*form.accelerator == '\0') return item;
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(form.accelerator, &key, &modifiers);
  if (form.key_goes_to == KeyGoesTo::Window) {
    gtk_widget_add_accelerator(item, "activate", context->accelerators, key, modifiers,
                               GTK_ACCEL_VISIBLE);
  } else {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, modifiers);
  }
  return item;
}

void fill(GtkMenuShell* shell, const platform::Menu& items, MenuContext* context) {
  for (const auto& entry : items) {
    if (entry.separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      continue;
    }
    if (entry.predefined != PredefinedItem::None) {
      if (const PredefinedForm* form = predefined_form(entry.predefined)) {
        gtk_menu_shell_append(shell, predefined_item(*form, context));
      }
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

GtkWidget* build_menu_bar(const platform::Menu& menu, const MenuTarget& target,
                          MenuActivation on_activate) {
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(target.window, accelerators);
  g_object_unref(accelerators);
  GtkWidget* bar = gtk_menu_bar_new();
  // The bar owns the context its items call back into.
  auto* context = new MenuContext{accelerators, std::move(on_activate), target};
  g_object_set_data_full(G_OBJECT(bar), "qora-menu-context", context,
                         [](gpointer data) { delete static_cast<MenuContext*>(data); });
  fill(GTK_MENU_SHELL(bar), menu, context);
  return bar;
}

}  // namespace qora::gtk
