// The menu bar: made once from the application's menu, shown in every window (the launcher too),
// its accelerators firing while the web view has the keyboard focus. A menu that cannot be made
// stops the build.
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

Menu test_menu() {
  return Menu{MenuItem{
      .label = "Fichier",
      .children = {
          MenuItem{.id = "essai", .label = "Essai", .accelerator = "CmdOrCtrl+Shift+E"},
          MenuItem{.separator = true},
          MenuItem{.id = "agrandir", .label = "Agrandir", .accelerator = "CmdOrCtrl+="},
          MenuItem{.id = "sans-raccourci", .label = "Sans raccourci"},
      }}};
}

// A key press as the display server would deliver it to the window.
void press(GtkWindow* window, guint keyval, GdkModifierType modifiers) {
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    if (count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

}  // namespace

int menu_scenario(const std::string& identifier, const std::vector<std::string>& extra) {
  ojson result;
  ojson chosen = ojson::array();
  int builds = 0;
  const bool failing = !extra.empty() && extra.front() == "failing";
  auto builder = qora::gtk::make_app_builder();
  builder->menu([&](App&) -> Result<Menu> {
    ++builds;
    if (failing) return error("Menu impossible.");
    return test_menu();
  });
  builder->on_menu_event([&](App&, const std::string& id) { chosen.push_back(id); });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto settings = app.build_window(
        WindowOptions{.label = "settings", .url = launcher_url("/"), .title = "Lanceur"});
    auto main = app.build_window(
        WindowOptions{.label = "main", .url = launcher_url("/"), .title = "Principale"});
    if (!settings || !main) return error("fenêtres non construites");
    when([] { return gtk_widget_get_mapped(GTK_WIDGET(toplevel_titled("Principale"))); }, [&] {
      GtkWindow* window = toplevel_titled("Principale");
      WebKitWebView* view = web_view_in(window);
      gtk_widget_grab_focus(GTK_WIDGET(view));
      result["web_view_focused"] = gtk_widget_is_focus(GTK_WIDGET(view)) != 0;
      result["menu_bars"] = {{"settings", has_menu_bar(toplevel_titled("Lanceur"))},
                             {"main", has_menu_bar(window)}};
      press(window, GDK_KEY_E, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
      press(window, GDK_KEY_equal, GDK_CONTROL_MASK);
    });
    when([&] { return chosen.size() >= 2; }, [&] {
      result["chosen"] = chosen;
      result["builds"] = builds;
      report(result);
      app.exit(0);
    });
    return success();
  });
  auto built = builder->build(test_context(identifier, {}));
  if (!built) {
    report({{"build_error", built.error_text()}, {"builds", builds}});
    return 2;
  }
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
