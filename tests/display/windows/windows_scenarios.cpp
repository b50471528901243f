// The real application under a display, one scenario per process:
//   windows_scenario_runner <scenario> <application id>
// Each scenario prints what it saw as "RESULT <json>" lines and ends the run itself; a scenario
// that hangs is ended by its watchdog with status 3.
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/startup.hpp"
#include "observed_builder.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "scenario_support.hpp"
#include "shell/windows.hpp"
#include "widget_search.hpp"

namespace qora::windows_scenario {
namespace {

using qora::scenario::evaluate;
using qora::scenario::find_child;
using qora::scenario::ojson;
using qora::scenario::read_text;
using qora::scenario::report;
using qora::scenario::when;
using qora::scenario::when_page;

constexpr auto kWatchdog = std::chrono::seconds(40);

void start_watchdog(platform::App& app, std::shared_ptr<ojson> partial) {
  app.start_timer(kWatchdog, [&app, partial] {
    (*partial)["timeout"] = true;
    report(*partial);
    app.exit(3);
  });
}

struct ShownPage {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// The toplevel whose web view shows (or loads) a URL beginning with `prefix`.
ShownPage page_starting_with(std::string_view prefix) {
  ShownPage found;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item && !found.view; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    WebKitWebView* view = find_child<WebKitWebView>(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (uri && std::string_view(uri).starts_with(prefix)) found = {window, view};
  }
  g_list_free(all);
  return found;
}

// A page counts as finished only when WebKit no longer reports loading and the estimated progress
// has reached 1.0. A null view, meaning nothing matched, is never finished.
bool finished_loading(const ShownPage& page) {
  return page.view && !webkit_web_view_is_loading(page.view) &&
         webkit_web_view_get_estimated_load_progress(page.view) >= 1.0;
}

// ---------------------------------------------------------------------------------------------

// The launcher shows its embedded page, and only that page, with no shell object.
void launcher_scenario(platform::App& app) {
  // The report object is shared with the watchdog, so a timeout report still carries every field
  // filled in before it fired.
  auto partial = std::make_shared<ojson>(ojson::object());
  start_watchdog(app, partial);
  when([] { return finished_loading(page_starting_with("qora-app://")); }, [&app, partial] {
    // The window is looked up again here because the condition only returns a bool.
    const ShownPage launcher = page_starting_with("qora-app://");
    (*partial)["visible"] = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(launcher.window)));
    (*partial)["title"] = gtk_window_get_title(launcher.window);
    // The shell field is the `typeof` text, so an absent shell object shows as "undefined" rather
    // than failing the script.
    evaluate(launcher.view,
             "JSON.stringify({href: location.href, app: !!document.querySelector('[data-app]'),"
             " shell: typeof window.QORADesktopShell})",
             [&app, partial](ojson page) {
               (*partial)["page"] = page;
               report(*partial);
               app.exit(0);
             });
  });
}

// Closing the local window while the launcher is hidden and nothing else is open ends the run
// with status 0, without any other help.
void local_close_scenario(platform::App& app) {
  // This action captures no `app` and never calls exit. After the close, the run can end with 0
  // only through the application's own handling of the last window; otherwise the watchdog ends
  // it.
  auto partial = std::make_shared<ojson>(ojson::object());
  start_watchdog(app, partial);
  when(
      [] {
        const ShownPage local = page_starting_with("qora-local://");
        return local.window && gtk_widget_get_visible(GTK_WIDGET(local.window));
      },
      [partial] {
        const ShownPage local = page_starting_with("qora-local://");
        const ShownPage launcher = page_starting_with("qora-app://");
        (*partial)["local_url"] = webkit_web_view_get_uri(local.view);
        (*partial)["launcher_visible"] =
            launcher.window && gtk_widget_get_visible(GTK_WIDGET(launcher.window));
        // The report is printed before the close, because the close may end the process.
        report(*partial);
        gtk_window_close(local.window);
      });
}

// "main" on the test server: the page sees the frozen shell object before its own scripts, gets
// the server settings link in its menu, frames get neither, a link to another origin leaves for
// the desktop's browser without loading in place, and closing "main" stores its size and brings
// the launcher back.
void main_scenario(platform::App& app) {
  auto partial = std::make_shared<ojson>(ojson::object());
  start_watchdog(app, partial);
  // An unset QORA_APP_URL leaves an empty prefix, which matches the first toplevel with any URI.
  const std::string server = std::getenv("QORA_APP_URL") ? std::getenv("QORA_APP_URL") : "";
  // Without the variable, the wait below reads a path meant not to exist, and only the watchdog
  // can end it.
  const std::filesystem::path opened_file = std::getenv("QORA_TEST_OPENED_FILE")
                                                ? std::getenv("QORA_TEST_OPENED_FILE")
                                                : "/nonexistent";
  // A failure to open is reported under "open_error" and ends with 4, apart from the watchdog's 3.
  auto opened = shell::open_platform_window(app, std::nullopt);
  if (!opened) {
    (*partial)["open_error"] = opened.error_text();
    report(*partial);
    app.exit(4);
    return;
  }
  when([server] { return finished_loading(page_starting_with(server)); }, [&app, partial, server,
                                                                          opened_file] {
    const ShownPage main = page_starting_with(server);
    (*partial)["main_url"] = webkit_web_view_get_uri(main.view);
    // The page must be fully loaded and hold the server link before the facts below are read.
    when_page(main.view, "document.readyState === 'complete' && document.getElementById('qora-desktop-server')",
              [&app, partial, server, opened_file, main] {
      // One script gathers everything: whether the shell was seen at start, whether it is still
      // frozen, where the link sits, how many links with that id exist (to catch duplicates), and
      // what the first iframe saw.
      evaluate(main.view, R"(JSON.stringify((() => {
        const link = document.getElementById('qora-desktop-server');
        const frame = document.querySelector('iframe');
        const inner = frame && frame.contentWindow;
        return {
          seen: window.__seenAtStart,
          still_frozen: Object.isFrozen(window.QORADesktopShell),
          link: link && {text: link.textContent, href: link.getAttribute('href'),
                         in_panel: !!link.closest('.qora-app__menu-panel'),
                         next: link.nextElementSibling && link.nextElementSibling.id},
          links: document.querySelectorAll('#qora-desktop-server').length,
          frame: inner && {seen: inner.__seenAtStart,
                           link: !!inner.document.getElementById('qora-desktop-server')}
        };
      })()))",
               [&app, partial, server, opened_file, main](ojson page) {
        (*partial)["page"] = page;
        // The script ends in `JSON.stringify(true)` so that evaluate gets a JSON value back after
        // the click.
        evaluate(main.view, "document.getElementById('ailleurs').click(); JSON.stringify(true)",
                 [&app, partial, server, opened_file, main](ojson) {
          // The desktop opener writes the URI to `opened_file`. The main URL is read afterwards to
          // show that the click did not navigate in place.
          when([opened_file] { return !read_text(opened_file).empty(); },
               [&app, partial, server, opened_file, main] {
            (*partial)["opened_externally"] = read_text(opened_file);
            (*partial)["main_url_after_click"] = webkit_web_view_get_uri(main.view);
            int width = 0;
            int height = 0;
            // The size is taken before the close so it can be compared with what the settings file
            // stores.
            gtk_window_get_size(main.window, &width, &height);
            (*partial)["main_size"] = {width, height};
            gtk_window_close(main.window);
            when(
                [] {
                  const ShownPage launcher = page_starting_with("qora-app://");
                  return launcher.window && gtk_widget_get_visible(GTK_WIDGET(launcher.window)) &&
                         !page_starting_with("https://").window;
                },
                [&app, partial] {
                  (*partial)["launcher_visible_after_close"] = true;
                  auto config = app.config_dir();
                  (*partial)["settings"] =
                      ojson::parse(read_text(*config / "desktop-settings.json"), nullptr, false);
                  report(*partial);
                  app.exit(0);
                });
          });
        });
      });
    });
  });
}

}  // namespace
}  // namespace qora::windows_scenario

int main(int argc, char** argv) {
  using namespace qora::windows_scenario;
  // The keys are the scenario names accepted as the first argument.
  const std::map<std::string, AfterSetup> scenarios{
      {"launcher", launcher_scenario},
      {"local-close", local_close_scenario},
      {"main", main_scenario},
  };
  if (argc != 3 || !scenarios.contains(argv[1])) {
    std::fprintf(stderr, "usage: %s <scenario> <application id>\n", argv[0]);
    // Status 64 marks a usage error, apart from the scenarios' own codes.
    return 64;
  }
  // The chosen scenario and the application id go to ObservedBuilder, which wraps the GTK builder
  // that start_application runs.
  ObservedBuilder builder(qora::gtk::make_app_builder(), argv[2], scenarios.at(argv[1]));
  return qora::lib::start_application(builder);
}
