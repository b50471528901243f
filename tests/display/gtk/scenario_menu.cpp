// The menu bar: made once from the application's menu, shown in every window (the launcher too),
// its accelerators firing while the web view has the keyboard focus. A menu that cannot be made
// stops the build.
#include "scenario_support.hpp"
#include "../support/key_press.hpp"

namespace qora::scenario {

namespace {

// One top-level menu with two items that have accelerators, a separator, and one item with no
// shortcut. The scenario presses only the two shortcuts, so only essai and agrandir can reach
// chosen.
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

using display_testing::press;

}  // namespace

int menu_scenario(const std::string& identifier, const std::vector<std::string>& extra) {
  ojson result;
  ojson chosen = ojson::array();
  int builds = 0;
  // Passing "failing" as the first extra argument makes the menu callback return an error. The
  // build then fails, and the scenario reports the build error instead of the normal result.
  const bool failing = !extra.empty() && extra.front() == "failing";
  auto builder = qora::gtk::make_app_builder();
  builder->menu([&](App&) -> Result<Menu> {
    // The count goes up before the failing check, so both the success report and the build_error
    // report show how many times the menu was asked for.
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
    // Waits until the main window is mapped, so its web view can take the focus and the simulated
    // keys go to a window that is shown.
    when([] { return gtk_widget_get_mapped(GTK_WIDGET(toplevel_titled("Principale"))); }, [&] {
      GtkWindow* window = toplevel_titled("Principale");
      WebKitWebView* view = web_view_in(window);
      gtk_widget_grab_focus(GTK_WIDGET(view));
      result["web_view_focused"] = gtk_widget_is_focus(GTK_WIDGET(view)) != 0;
      result["menu_bars"] = {{"settings", has_menu_bar(toplevel_titled("Lanceur"))},
                             {"main", has_menu_bar(window)}};
      // Ctrl+Shift+E should match CmdOrCtrl+Shift+E (essai) and Ctrl+= should match CmdOrCtrl+=
      // (agrandir). Both are sent while the web view, not the menu bar, holds the focus.
      press(window, GDK_KEY_E, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
      press(window, GDK_KEY_equal, GDK_CONTROL_MASK);
    });
    // Two menu events are expected from the two key presses, and the report waits for both before
    // exiting with 0.
    when([&] { return chosen.size() >= 2; }, [&] {
      result["chosen"] = chosen;
      result["builds"] = builds;
      report(result);
      app.exit(0);
    });
    return success();
  });
  auto built = builder->build(test_context(identifier, {}));
  // With "failing" set, this is the path taken: a build_error report, and exit status 2 instead of
  // running the loop.
  if (!built) {
    report({{"build_error", built.error_text()}, {"builds", builds}});
    return 2;
  }
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
