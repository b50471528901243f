// The real application's menu under a display, one scenario per process:
//   menu_scenario_runner <scenario> <application id>
// Each scenario starts in the local mode (the test lays out its pages), prints what it saw as
// one "RESULT <json>" line and lets the run end; a scenario that hangs is ended by its watchdog
// with status 3. Keys are delivered to the window as the display server would deliver them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "files/files.hpp"
#include "lib/startup.hpp"
#include "observed_builder.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/gtk_web_window.hpp"
#include "scenario_support.hpp"
#include "widget_search.hpp"
#include "../support/key_press.hpp"

namespace qora::menu_scenario {
namespace {

using qora::scenario::find_child;
using qora::scenario::ojson;
using qora::scenario::report;
using qora::scenario::evaluate;
using qora::scenario::read_text;
using qora::scenario::when;
using qora::scenario::when_page;

// The widgets of the window labelled `label`, when it exists.
struct Shown {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

Shown shown(platform::App& app, const std::string& label) {
  auto* window = dynamic_cast<gtk::GtkWebWindow*>(app.window(label).get());
  if (!window || !window->gtk_window()) return {};
  return {window->gtk_window(), window->view()};
}

bool loaded(const Shown& page) {
  return page.view && gtk_widget_get_mapped(GTK_WIDGET(page.window)) &&
         !webkit_web_view_is_loading(page.view) &&
         webkit_web_view_get_estimated_load_progress(page.view) >= 1.0;
}

using display_testing::press;

// The accelerator an item shows: "window:" when the window's accel group takes the key before
// the page, "page:" when the item only shows it.
std::string shown_accelerator(GtkWidget* item) {
  std::string found;
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* entry = closures; entry && found.empty(); entry = entry->next) {
    auto* closure = static_cast<GClosure*>(entry->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    GtkAccelKey* key = group ? gtk_accel_group_find(
                                   group,
                                   [](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean {
                                     return candidate == wanted;
                                   },
                                   closure)
                             : nullptr;
    if (key) {
      char* name = gtk_accelerator_name(key->accel_key, key->accel_mods);
      found = std::string("window:") + name;
      g_free(name);
    }
  }
  g_list_free(closures);
  if (!found.empty()) return found;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (!GTK_IS_ACCEL_LABEL(label)) return "";
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &modifiers);
  if (key == 0) return "";
  char* name = gtk_accelerator_name(key, modifiers);
  found = std::string("page:") + name;
  g_free(name);
  return found;
}

// The menu bar of a window, one line per entry: "# title" for a submenu, "---" for a
// separator, "label | accelerator" for an item.
ojson menu_lines(GtkWindow* window) {
  ojson lines = ojson::array();
  GtkMenuBar* bar = window ? find_child<GtkMenuBar>(GTK_WIDGET(window), GTK_TYPE_MENU_BAR) : nullptr;
  if (!bar) return lines;
  GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* title = titles; title; title = title->next) {
    GtkMenuItem* top = GTK_MENU_ITEM(title->data);
    lines.push_back(std::string("# ") + gtk_menu_item_get_label(top));
    GtkWidget* submenu = gtk_menu_item_get_submenu(top);
    if (!submenu) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList* entry = items; entry; entry = entry->next) {
      GtkWidget* item = GTK_WIDGET(entry->data);
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        lines.push_back("---");
      } else {
        lines.push_back(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))) + " | " +
                        shown_accelerator(item));
      }
    }
    g_list_free(items);
  }
  g_list_free(titles);
  return lines;
}

// The item of the window's menu bar with this label, in any submenu.
GtkMenuItem* menu_item(GtkWindow* window, std::string_view label) {
  GtkMenuBar* bar = find_child<GtkMenuBar>(GTK_WIDGET(window), GTK_TYPE_MENU_BAR);
  GList* titles = bar ? gtk_container_get_children(GTK_CONTAINER(bar)) : nullptr;
  GtkMenuItem* found = nullptr;
  for (GList* title = titles; title && !found; title = title->next) {
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title->data));
    GList* items = submenu ? gtk_container_get_children(GTK_CONTAINER(submenu)) : nullptr;
    for (GList* entry = items; entry && !found; entry = entry->next) {
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->data));
      if (text && label == text) found = GTK_MENU_ITEM(entry->data);
    }
    g_list_free(items);
  }
  g_list_free(titles);
  return found;
}

void choose(GtkWindow* window, std::string_view label) {
  if (GtkMenuItem* item = menu_item(window, label)) gtk_menu_item_activate(item);
}

// The toplevel of this type (a dialog), when one is shown.
GtkWindow* shown_toplevel(GType type) {
  for (GtkWindow* window : qora::scenario::toplevels()) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(window, type) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      return window;
    }
  }
  return nullptr;
}

// A result that outlives the scenario's callbacks, reported by the watchdog when it hangs.
ojson& started(platform::App& app) {
  static ojson result = ojson::object();
  qora::scenario::start_watchdog(app, result);
  return result;
}

// ---------------------------------------------------------------------------------------------

// Every kind of window carries the same menu bar: the launcher (hidden here), "local", and a
// "main" and a pop-up built beside them.
void bars_scenario(platform::App& app) {
  ojson& result = started(app);
  when([&app] { return loaded(shown(app, "local")); }, [&app, &result] {
    const std::string page = "qora-local://localhost/dalvor/local/vantrel/";
    for (const std::string label : {"main", "popup-1"}) {
      auto built = app.build_window(
          platform::WindowOptions{.label = label, .url = page, .title = label});
      if (!built) result["build_error"] = built.error_text();
    }
    for (const std::string label : {"settings", "local", "main", "popup-1"}) {
      result["bars"][label] = menu_lines(shown(app, label).window);
    }
    report(result);
    app.exit(0);
  });
}

// In the local window: Ctrl+C in a text field reaches the page and copies its selection;
// Ctrl+= zooms the window and saves the factor; Ctrl+R reloads the page; Ctrl+Q, with nothing
// modified, ends the run with status 0.
void keys_scenario(platform::App& app) {
  ojson& result = started(app);
  when([&app] { return loaded(shown(app, "local")); }, [&app, &result] {
    const Shown local = shown(app, "local");
    gtk_window_present(local.window);
    gtk_widget_grab_focus(GTK_WIDGET(local.view));
    evaluate(local.view,
             "const f = document.getElementById('champ'); f.focus(); f.setSelectionRange(0, 7);"
             "JSON.stringify(performance.timeOrigin)",
             [&app, &result, local](ojson first_load) {
      press(local.window, GDK_KEY_c, GDK_CONTROL_MASK);
      auto clipboard = std::make_shared<std::string>();
      when(
          [clipboard] {
            gtk_clipboard_request_text(
                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                [](GtkClipboard*, const gchar* text, gpointer data) {
                  *static_cast<std::string*>(data) = text ? text : "";
                },
                clipboard.get());
            return *clipboard == "bonjour";
          },
          [&app, &result, local, first_load, clipboard] {
        result["clipboard"] = *clipboard;
        evaluate(local.view, "JSON.stringify({copies: window.__copies || 0, keys: window.__keys})",
                 [&app, &result, local, first_load](ojson page) {
          result["page_after_copy"] = page;
          press(local.window, GDK_KEY_equal, GDK_CONTROL_MASK);
          const auto settings = *app.config_dir() / "desktop-settings.json";
          when(
              [settings] {
                const ojson saved = ojson::parse(read_text(settings), nullptr, false);
                return saved.is_object() && saved["window"]["zoom"] == 1.1;
              },
              [&app, &result, local, first_load, settings] {
            result["saved_zoom"] = ojson::parse(read_text(settings))["window"]["zoom"];
            result["view_zoom"] = webkit_web_view_get_zoom_level(local.view);
            press(local.window, GDK_KEY_r, GDK_CONTROL_MASK);
            when_page(local.view,
                      "document.readyState === 'complete' && performance.timeOrigin !== " +
                          first_load.dump(),
                      [&app, &result, local] {
              result["reloaded"] = true;
              report(result);
              press(local.window, GDK_KEY_q, GDK_CONTROL_MASK);
            });
          });
        });
      });
    });
  });
}

// Ctrl+Q with a modified document asks its page first and waits; the page's "fermer" then
// closes the window and ends the run with status 0.
void quit_modified_scenario(platform::App& app) {
  ojson& result = started(app);
  when([&app] { return loaded(shown(app, "local")); }, [&app, &result] {
    const Shown local = shown(app, "local");
    files::set_window_modified(*app.state<files::Files>(), "local", true);
    press(local.window, GDK_KEY_q, GDK_CONTROL_MASK);
    when_page(local.view, "window.__asked === 1", [&app, &result, local] {
      result["asked"] = true;
      result["local_still_open"] = app.window("local") != nullptr;
      report(result);
      evaluate(local.view, "fetch('/__fichier__/fermer', {method: 'POST'}); JSON.stringify(true)",
               [](ojson) {});
    });
  });
}

// The predefined items act on their own window and page: Copy copies the page's selection,
// About shows the application's name and version, Close Window goes through the close request
// (a modified document is asked first); the default-application item sets the four types and
// reports in a dialog while the windows keep answering.
void items_scenario(platform::App& app) {
  ojson& result = started(app);
  when([&app] { return loaded(shown(app, "local")); }, [&app, &result] {
    const Shown local = shown(app, "local");
    evaluate(local.view,
             "const f = document.getElementById('champ'); f.focus(); f.setSelectionRange(16, 21);"
             "JSON.stringify(true)",
             [&app, &result, local](ojson) {
      choose(local.window, "Copy");
      auto clipboard = std::make_shared<std::string>();
      when(
          [clipboard] {
            gtk_clipboard_request_text(
                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                [](GtkClipboard*, const gchar* text, gpointer data) {
                  *static_cast<std::string*>(data) = text ? text : "";
                },
                clipboard.get());
            return *clipboard == "monde";
          },
          [&app, &result, local, clipboard] {
        result["copied"] = *clipboard;
        choose(local.window, "About QORA Vantrel");
        when([] { return shown_toplevel(GTK_TYPE_ABOUT_DIALOG) != nullptr; }, [&app, &result, local] {
          auto* about = GTK_ABOUT_DIALOG(shown_toplevel(GTK_TYPE_ABOUT_DIALOG));
          result["about"] = {gtk_about_dialog_get_program_name(about),
                             gtk_about_dialog_get_version(about)};
          gtk_widget_hide(GTK_WIDGET(about));
          choose(local.window, "D\u00e9finir comme application par d\u00e9faut\u2026");
          when([] { return shown_toplevel(GTK_TYPE_MESSAGE_DIALOG) != nullptr; },
               [&app, &result, local] {
            GtkWindow* dialog = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
            gchar* text = nullptr;
            g_object_get(dialog, "text", &text, nullptr);
            result["dialog"] = {gtk_window_get_title(dialog), text ? text : ""};
            g_free(text);
            const auto mimeapps =
                std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list";
            result["mimeapps"] = read_text(mimeapps);
            // While the dialog waits for the user, the page still answers.
            evaluate(local.view, "JSON.stringify(document.title)",
                     [&app, &result, local, dialog](ojson title) {
              result["page_answers_under_dialog"] = title;
              gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
              files::set_window_modified(*app.state<files::Files>(), "local", true);
              choose(local.window, "Close Window");
              when_page(local.view, "window.__asked === 1", [&app, &result] {
                result["close_asked_page"] = true;
                result["local_still_open"] = app.window("local") != nullptr;
                result["dialog_gone"] = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG) == nullptr;
                report(result);
                app.exit(0);
              });
            });
          });
        });
      });
    });
  });
}

// What the screen shows, for a person to check, when the test run keeps its output.
void keep_screenshot(const std::string& name) {
  const char* output = std::getenv("QORA_TEST_OUTPUT");
  if (!output) return;
  const std::string command = std::string("import -window root '") + output + "/" + name + ".png'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot\n");
}

// About shows the application's logo, and the default-application item tells how it went; the
// test decides whether the icon theme holds the application's icon and whether its desktop
// entry is installed.
void about_default_app_scenario(platform::App& app) {
  ojson& result = started(app);
  when([&app] { return loaded(shown(app, "local")); }, [&app, &result] {
    const Shown local = shown(app, "local");
    choose(local.window, "About QORA Vantrel");
    when([] { return shown_toplevel(GTK_TYPE_ABOUT_DIALOG) != nullptr; }, [&app, &result, local] {
      auto* about = GTK_ABOUT_DIALOG(shown_toplevel(GTK_TYPE_ABOUT_DIALOG));
      const bool themed =
          gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "qora-vantrel") != FALSE;
      result["theme_has_icon"] = themed;
      const char* icon_name = gtk_about_dialog_get_logo_icon_name(about);
      result["logo_icon_name"] = icon_name ? ojson(icon_name) : ojson(nullptr);
      result["logo_picture"] = gtk_about_dialog_get_logo(about) != nullptr;
      // A moment for the dialog to reach the screen.
      app.start_timer(std::chrono::milliseconds(700), [&app, &result, local, about, themed] {
        keep_screenshot(themed ? "about_dialog_themed_icon" : "about_dialog_built_in_icon");
        gtk_widget_hide(GTK_WIDGET(about));
        choose(local.window, "D\u00e9finir comme application par d\u00e9faut\u2026");
        when([] { return shown_toplevel(GTK_TYPE_MESSAGE_DIALOG) != nullptr; }, [&app, &result] {
          GtkWindow* dialog = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
          gchar* text = nullptr;
          g_object_get(dialog, "text", &text, nullptr);
          result["dialog"] = {gtk_window_get_title(dialog), text ? text : ""};
          g_free(text);
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
          report(result);
          app.exit(0);
        });
      });
    });
  });
}

}  // namespace
}  // namespace qora::menu_scenario

int main(int argc, char** argv) {
  using namespace qora::menu_scenario;
  const std::map<std::string, qora::windows_scenario::AfterSetup> scenarios{
      {"bars", bars_scenario},
      {"keys", keys_scenario},
      {"quit-modified", quit_modified_scenario},
      {"items", items_scenario},
      {"about-default-app", about_default_app_scenario},
  };
  if (argc != 3 || !scenarios.contains(argv[1])) {
    std::fprintf(stderr, "usage: %s <scenario> <application id>\n", argv[0]);
    return 64;
  }
  qora::windows_scenario::ObservedBuilder builder(qora::gtk::make_app_builder(), argv[2],
                                                  scenarios.at(argv[1]));
  return qora::lib::start_application(builder);
}
