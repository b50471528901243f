// The alerts bridge in a real page: a message with a quotation mark and a line break reaches the
// page's QORAAlerts method intact, and a kind the page does not define as a function calls
// nothing and breaks nothing.
#include <libsoup/soup.h>

#include <cstring>

#include "downloads/page_alert.hpp"
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// The page keeps what its bridge received; the scenario reads it through the page's title.
constexpr const char* kPage = R"(<!doctype html><title>Page</title><script>
window.received = [];
window.QORAAlerts = {
  success: function (message) { window.received.push(['success', message]); },
  info: 5
};
</script><p>Page</p>)";

void on_page(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, kPage,
                                   std::strlen(kPage));
  soup_server_message_set_status(message, 200, nullptr);
}

std::string serve_page() {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, "/page", on_page, nullptr, nullptr);
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) return "";
  GSList* uris = soup_server_get_uris(server);
  if (!uris) return "";
  char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
  std::string url = std::string(base) + "page";
  g_free(base);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return url;  // the server lives as long as the scenario's process
}

}  // namespace

int alerts_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    const std::string url = serve_page();
    if (url.empty()) return error("pas de serveur");
    WindowOptions options{.label = "main", .url = url, .title = "Alertes"};
    options.on_title_changed = [&](const std::string&, const std::string& title) {
      if (!title.starts_with("fin:")) return;
      result["received"] = ojson::parse(title.substr(4));
      report(result);
      app.exit(0);
    };
    bool alerted = false;
    options.on_page_load = [&, alerted](const std::string&, PageLoad load) mutable {
      if (load != PageLoad::Finished || alerted) return;
      alerted = true;
      auto window = app.window("main");
      downloads::page_alert(app, "main", "info", "pas une fonction");
      downloads::page_alert(app, "main", "error", "absente");
      downloads::page_alert(app, "main", "success", "« a\"b »\nc\\d");
      (void)window->eval("document.title = 'fin:' + JSON.stringify(window.received);");
    };
    auto window = app.build_window(options);
    if (!window) return window.error();
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
