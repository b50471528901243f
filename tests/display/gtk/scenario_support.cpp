/*
 * Helpers for the GTK backend scenarios: they build an AppContext whose launcher scheme serves a
 * map of pages, format URLs, print RESULT lines and inspect the toplevel windows GTK built.
 * Waiting works by polling on the main loop: when() rechecks a predicate every kPollMs
 * milliseconds, and when_page() builds on it, asking the page through evaluate() without
 * overlapping evaluations. start_watchdog reports the partial result and exits with code 3 if the
 * scenario outlives kWatchdog.
 */
#include "scenario_support.hpp"
#include "widget_search.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstdio>

namespace qora::scenario {

namespace {
constexpr auto kWatchdog = std::chrono::seconds(45);
constexpr guint kPollMs = 10;
}  // namespace

AppContext test_context(const std::string& identifier, Pages pages) {
  // A 32 x 32 RGBA buffer is 32 * 32 * 4 = 4096 bytes, all one value; being static, it is built
  // once and copied into each context.
  static const std::string icon(32 * 32 * 4, '\x7f');
  AppContext context;
  context.product_name = "Essai";
  context.identifier = identifier;
  context.version = "1.0.0";
  context.deep_link_schemes = {kDeepLinkScheme};
  context.launcher_scheme = kLauncherScheme;
  context.launcher_host = "localhost";
  // The lambda owns the moved pages; a string_view lookup works because Pages uses std::less<>. An
  // unknown path gives nullopt, and only text/html answers carry the CSP header.
  context.launcher_asset = [pages = std::move(pages)](std::string_view path) -> std::optional<SchemeResponse> {
    auto found = pages.find(path);
    if (found == pages.end()) return std::nullopt;
    SchemeResponse response{.status = 200, .content_type = found->second.content_type,
                            .body = found->second.body};
    if (found->second.content_type.starts_with("text/html")) {
      response.headers.emplace_back("Content-Security-Policy", kLauncherCsp);
    }
    return response;
  };
  context.window_icon_rgba = icon;
  return context;
}

std::string launcher_url(std::string_view path) {
  return std::string(kLauncherScheme) + "://localhost" + std::string(path);
}

std::string local_url(std::string_view path) {
  return std::string(kLocalScheme) + "://localhost" + std::string(path);
}

SchemeResponse page_response(const Page& page) {
  return SchemeResponse{.status = 200, .content_type = page.content_type, .body = page.body};
}

void report(const ojson& result) {
  // An indent of -1 keeps the JSON on one line, and the replace handler swaps invalid UTF-8
  // instead of throwing. The flush makes the line reach the launching test even when the process
  // exits right after.
  std::printf("RESULT %s\n", result.dump(-1, ' ', false, ojson::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

void start_watchdog(App& app, ojson& partial) {
  // Both app and partial are captured by reference, so they must outlive the timer.
  app.start_timer(kWatchdog, [&app, &partial] {
    partial["timeout"] = true;
    report(partial);
    app.exit(3);
  });
}

std::vector<GtkWindow*> toplevels() {
  std::vector<GtkWindow*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // The toplevel list also holds popup windows; only GTK_WINDOW_TOPLEVEL ones are kept.
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) found.push_back(window);
  }
  g_list_free(all);
  return found;
}

GtkWindow* toplevel_titled(std::string_view title) {
  for (GtkWindow* window : toplevels()) {
    const char* current = gtk_window_get_title(window);
    if (current && title == current) return window;
  }
  return nullptr;
}


WebKitWebView* web_view_in(GtkWindow* window) {
  return find_child<WebKitWebView>(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW);
}

bool has_menu_bar(GtkWindow* window) {
  return find_child<GtkMenuBar>(GTK_WIDGET(window), GTK_TYPE_MENU_BAR) != nullptr;
}

void when(std::function<bool()> ready, std::function<void()> done) {
  struct Wait {
    std::function<bool()> ready;
    std::function<void()> done;
  };
  // The Wait lives on the heap. Its destroy notify deletes it once the source is removed, which
  // happens right after done runs, so done runs at most once.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMs,
      [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        if (!wait->ready()) return G_SOURCE_CONTINUE;
        wait->done();
        return G_SOURCE_REMOVE;
      },
      new Wait{std::move(ready), std::move(done)}, [](gpointer data) { delete static_cast<Wait*>(data); });
}

void evaluate(WebKitWebView* view, const std::string& script, std::function<void(ojson)> done) {
  // The async callback only receives a gpointer, so done moves to the heap; the unique_ptr below
  // frees it on both the error and the success path.
  auto* callback = new std::function<void(ojson)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(ojson)>> finish(
            static_cast<std::function<void(ojson)>*>(data));
        GError* failure = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (!value) {
          (*finish)(ojson{{"script_error", failure ? failure->message : "?"}});
          if (failure) g_error_free(failure);
          return;
        }
        char* text = jsc_value_to_string(value);
        // With exceptions off, text that is not JSON parses to a discarded value rather than
        // throwing; a null string is read as "null".
        ojson parsed = ojson::parse(text ? text : "null", nullptr, false);
        g_free(text);
        g_object_unref(value);
        (*finish)(parsed);
      },
      callback);
}

void when_page(WebKitWebView* view, const std::string& condition, std::function<void()> done) {
  // asking keeps at most one evaluation in flight, and met latches once true. Shared pointers let
  // both lambdas keep them after this function returns.
  auto asking = std::make_shared<bool>(false);
  auto met = std::make_shared<bool>(false);
  when(
      [view, condition, asking, met] {
        if (!*met && !*asking) {
          *asking = true;
          // !! makes the condition a boolean, so the page returns "true" or "false". A
          // script_error object is not equal to true, so polling simply goes on.
          evaluate(view, "JSON.stringify(!!(" + condition + "))", [asking, met](ojson value) {
            *asking = false;
            *met = value == true;
          });
        }
        return *met;
      },
      std::move(done));
}

std::string read_text(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qora::scenario
