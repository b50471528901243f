// Navigation and new windows: every navigation is put to the window's handler (a refused link
// keeps the page), and every new-window request reaches on_new_window once while the engine
// builds no window of its own.
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// Every page of this file is this shell with its own script path put in, so each page's logic is
// served from a separate route.
const char* const kShell = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/%s.js"></script></body></html>)HTML";

std::string shell_page(const std::string& script) {
  std::string page = kShell;
  // Replaces the single %s placeholder. For example, shell_page("nav") yields a page that loads
  // /nav.js.
  page.replace(page.find("%s"), 2, script);
  return page;
}

// On load, the page clicks a link to /refuse.html. If the refusal keeps the page, afterRefusal
// reports the marker and path (still set, still /nav.html) and then goes to /allowed.html, where
// the marker should be gone.
const char* const kNavigationScript = R"JS(
window.marker = 'première page';
window.afterRefusal = () => {
  window.__QORA__.invoke('kept', { marker: window.marker, path: location.pathname })
    .then(() => { location.href = '/allowed.html'; });
};
window.addEventListener('load', () => {
  const link = document.createElement('a');
  link.href = '/refuse.html';
  link.textContent = 'lien refusé';
  document.body.appendChild(link);
  link.click();
});
)JS";

// window.marker || null gives null on a freshly loaded page. A non-null marker here would mean the
// allowed page still ran in the first page's context.
const char* const kAllowedScript = R"JS(
window.__QORA__.invoke('arrived', { marker: window.marker || null, path: location.pathname });
)JS";

// Three new-window requests are made in this order: window.open of /un.html, a _blank link click
// to /deux.html, and window.open of /fin.html. The native side waits for the last one.
const char* const kPopupScript = R"JS(
window.addEventListener('load', async () => {
  const opened = window.open('/un.html');
  const link = document.createElement('a');
  link.href = '/deux.html';
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  // Requests are handled in order: once this one is in, the earlier ones are all counted.
  window.open('/fin.html');
  await window.__QORA__.invoke('report', { open_returned_null: opened === null });
});
)JS";

// Turns one navigation request into JSON: its URL and three flags. The handler appends one of
// these for each call, so the test sees every navigation in order.
ojson as_json(const NavigationRequest& request) {
  return {{"url", request.url},
          {"user", request.user_initiated},
          {"redirect", request.is_redirect},
          {"gesture", request.user_gesture}};
}

}  // namespace

int navigation_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  ojson requests = ojson::array();
  auto builder = qora::gtk::make_app_builder();
  builder->command_handler([&](App& app, CommandCall call, CommandReplyPtr reply) {
    // The arguments round-trip through dump and parse and are stored under the command name, so
    // "kept" and "arrived" each keep their own entry.
    result[call.command] = ojson::parse(call.args.dump());
    reply->resolve("null");
    // Only "arrived" ends the run. It comes from /allowed.html, which the page reaches only after
    // "kept" has been stored.
    if (call.command == "arrived") {
      result["requests"] = requests;
      result["url"] = *app.window("nav")->url();
      report(result);
      app.exit(0);
    }
  });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto window = app.build_window(WindowOptions{
        .label = "nav",
        .url = launcher_url("/nav.html"),
        .title = "Navigation",
        .on_navigation = [&](const NavigationRequest& request) {
          requests.push_back(as_json(request));
          // Any URL not containing "refuse" is allowed. The initial /nav.html and the later
          // /allowed.html pass this way and are still recorded in requests.
          if (request.url.find("refuse") == std::string::npos) return true;
          // Tell the page once the refusal is decided.
          app.run_on_main([&app] { (void)app.window("nav")->eval("window.afterRefusal()"); });
          return false;
        }});
    if (!window) return window.error();
    return success();
  });
  Pages pages{{"/nav.html", {"text/html; charset=utf-8", shell_page("nav")}},
              {"/nav.js", {"text/javascript", kNavigationScript}},
              {"/allowed.html", {"text/html; charset=utf-8", shell_page("allowed")}},
              {"/allowed.js", {"text/javascript", kAllowedScript}}};
  // A failed build exits with status 2 and reports nothing.
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

int popup_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  ojson requests = ojson::array();
  // Set by the page's single "report" command, which the page sends only after it has made all
  // three new-window requests.
  bool reported = false;
  auto builder = qora::gtk::make_app_builder();
  builder->command_handler([&](App&, CommandCall call, CommandReplyPtr reply) {
    result["page"] = ojson::parse(call.args.dump());
    reported = true;
    reply->resolve("null");
  });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto window = app.build_window(WindowOptions{
        .label = "ouvreur",
        .url = launcher_url("/popup.html"),
        .title = "Ouvreur",
        .on_new_window = [&](const NewWindowRequest& request) {
          // Only the URL and the user flag are kept. The handler builds nothing, and the window
          // counts taken at the end show whether any window appeared anyway.
          requests.push_back({{"url", request.url}, {"user", request.user_initiated}});
        }});
    if (!window) return window.error();
    // Without real input a page may not open windows; this test lets it, so that the requests
    // reach the backend at all.
    WebKitSettings* settings = webkit_web_view_get_settings(web_view_in(toplevel_titled("Ouvreur")));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // The run ends once the page has reported and the latest recorded request is /fin.html, which
    // the page asks for last of the three.
    when([&] { return reported && !requests.empty() && requests.back()["url"].get<std::string>().ends_with("/fin.html"); },
         [&] {
           result["requests"] = requests;
           result["toplevels"] = toplevels().size();
           // This is the application's own window list. Comparing it with the GTK toplevel count
           // shows whether a window appeared outside the application's knowledge.
           result["windows"] = app.windows().size();
           report(result);
           app.exit(0);
         });
    return success();
  });
  Pages pages{{"/popup.html", {"text/html; charset=utf-8", shell_page("popup")}},
              {"/popup.js", {"text/javascript", kPopupScript}}};
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
