// A launcher page loads in a window titled as asked, under the Content-Security-Policy of its
// answer, and reaches the native side through the bridge.
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// The X window's WM_CLASS, instance and class, as docks read it.
ojson wm_class_of(GtkWindow* window) {
  // The GDK window exists only once the widget is realized. Without it there is no X property to
  // read, and null is reported.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return ojson();
  GdkAtom type;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  // Reads WM_CLASS with any type (GDK_NONE) and without deleting it. A missing property gives
  // null.
  if (!gdk_property_get(surface, gdk_atom_intern_static_string("WM_CLASS"), GDK_NONE, 0, 1024,
                        FALSE, &type, &format, &length, &data)) {
    return ojson();
  }
  const std::string both(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  g_free(data);
  const auto cut = both.find('\0');
  // WM_CLASS holds two NUL-terminated strings, instance then class. For "app\0App\0", cut is 3 and
  // the second substring starts at 4 with length 7-3-1=3, giving ["app","App"].
  return ojson{both.substr(0, cut), both.substr(cut + 1, both.find('\0', cut + 1) - cut - 1)};
}

// The inline script sets inlineRan, so the report shows whether the answer's
// Content-Security-Policy let inline scripts run.
const char* const kIndex = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Page d'essai</title></head>
<body><p>Essai</p>
<script>window.inlineRan = true;</script>
<script src="/page.js"></script>
</body></html>)HTML";

// Reports whether the bridge object is frozen and its property non-writable and non-configurable.
// It also reports the status of a fetch for a path no page serves, or the error text if that fetch
// throws.
const char* const kPageScript = R"JS(
window.addEventListener('load', async () => {
  const q = window.__QORA__;
  const descriptor = Object.getOwnPropertyDescriptor(window, '__QORA__');
  let missing = null;
  try { missing = (await fetch('/absent.js')).status; } catch (e) { missing = 'error ' + e; }
  await q.invoke('report', {
    inline_ran: window.inlineRan === true,
    frozen: Object.isFrozen(q),
    writable: descriptor.writable,
    configurable: descriptor.configurable,
    missing_asset_status: missing,
  });
});
)JS";

}  // namespace

int page_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  std::vector<std::string> loads;
  auto builder = qora::gtk::make_app_builder();
  builder->command_handler([&](App& app, CommandCall call, CommandReplyPtr reply) {
    result["page"] = ojson::parse(call.args.dump());
    result["caller"] = {{"label", call.window_label}, {"url", call.window_url}};
    // The reply is resolved before the window checks below, so the page's invoke settles while the
    // native side inspects the window.
    reply->resolve("true");
    auto window = app.window("lanceur");
    GtkWindow* shown = toplevel_titled("Fenêtre d’essai");
    result["titled_window_found"] = shown != nullptr;
    // No icon theme holds the test's icon: every window takes the compiled-in pixels.
    GList* defaults = gtk_window_get_default_icon_list();
    // Only the first default icon is looked at, and only its width and height are reported.
    GdkPixbuf* icon = defaults ? GDK_PIXBUF(defaults->data) : nullptr;
    result["icon"] = icon ? ojson{gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon)} : ojson();
    // Only the list is freed; the pixbufs in it stay owned by GTK.
    g_list_free(defaults);
    result["wm_class"] = shown ? wm_class_of(shown) : ojson();
    result["window_url"] = *window->url();
    result["visible"] = *window->is_visible();
    result["scale_factor"] = *window->scale_factor();
    result["inner_size"] = {window->inner_size()->width, window->inner_size()->height};
    // The page finishes loading after its load event; the report waits for that.
    when([&] { return !loads.empty() && loads.back() == "finished"; }, [&] {
      result["loads"] = loads;
      report(result);
      app.exit(0);
    });
  });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    // The requested inner size of 640×480 is what the reported inner_size is compared against. The
    // minimum size and centering ride along with it.
    auto window = app.build_window(WindowOptions{
        .label = "lanceur",
        .url = launcher_url("/index.html"),
        .title = "Fenêtre d’essai",
        .inner_size = {640, 480},
        .min_inner_size = Size{320, 240},
        .centered = true,
        .on_page_load = [&](const std::string&, PageLoad load) {
          // Every load event is appended in order, so a test sees "started" before "finished". The
          // report waits for the last entry to be "finished".
          loads.push_back(load == PageLoad::Started ? "started" : "finished");
        }});
    if (!window) return window.error();
    return success();
  });
  Pages pages{{"/index.html", {"text/html; charset=utf-8", kIndex}},
              {"/page.js", {"text/javascript", kPageScript}}};
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
