// window.__QORA__.invoke end to end: who calls, what the page gets back, and every way a call
// can fail.
#include <thread>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// Bare page for the window labelled "pont"; the test's Pages serve it and the script it loads, so
// all checks live in kBridgeScript.
const char* const kBridgePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/bridge.js"></script></body></html>)HTML";

// Runs every case in turn on load, awaiting each one. settle turns a rejection into a value, so
// one failing call does not stop the rest. A rejection that is not a string is marked "not a
// string:". Everything gathered goes out in one 'report' call, and only after that does the slow
// navigation start.
const char* const kBridgeScript = R"JS(
const settle = (promise) => promise.then(
  (value) => ({ resolved: value }),
  (error) => ({ rejected: typeof error === 'string' ? error : 'not a string: ' + error }));

window.addEventListener('load', async () => {
  const q = window.__QORA__;
  const out = {};
  const nested = await q.invoke('nested');
  out.nested_text = JSON.stringify(nested);
  out.whoami = await q.invoke('whoami');
  out.args_seen = await q.invoke('echo_args', { b: 1, a: { d: 2, c: [3] } });
  out.no_args = await q.invoke('echo_args');
  out.failure = await settle(q.invoke('fail'));
  out.from_worker = await settle(q.invoke('later'));
  out.dropped = await settle(q.invoke('drop'));
  out.twice = await settle(q.invoke('twice'));
  out.not_json = await settle(q.invoke('not_json'));
  out.array_args = await settle(q.invoke('echo_args', [1, 2]));
  out.number_args = await settle(q.invoke('echo_args', 5));
  out.null_args = await settle(q.invoke('echo_args', null));
  out.number_command = await settle(q.invoke(7));
  const raw = window.webkit.messageHandlers.qora;
  out.no_command = JSON.parse(await raw.postMessage({ args: {} }));
  out.not_object = JSON.parse(await raw.postMessage('texte'));
  // The bridge object cannot be replaced or changed by the page.
  try { window.__QORA__ = null; } catch (e) {}
  try { delete window.__QORA__; } catch (e) {}
  try { window.__QORA__.invoke = null; } catch (e) {}
  out.still_works = await settle(window.__QORA__.invoke('whoami'));
  await q.invoke('report', out);
  // A navigation that has started but not committed does not change who the caller is.
  await q.invoke('start_slow_navigation');
  await q.invoke('during_navigation');
});
)JS";

// Page served for /slow.html only once during_navigation has answered; its script speaks from the
// new document.
const char* const kSlowPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/slow.js"></script></body></html>)HTML";

// Calls after_navigation without awaiting it, since the handler exits the application from that
// command.
const char* const kSlowScript = R"JS(
window.addEventListener('load', () => { window.__QORA__.invoke('after_navigation'); });
)JS";

}  // namespace

// Each step of the bridge page runs through this one command handler, and the slow page's
// responder is held across three commands, so their order matters: start_slow_navigation, then
// during_navigation, then after_navigation from the new page.
int bridge_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  // Responder for /slow.html, kept from the scheme callback until during_navigation answers it. It
  // is null until the engine asks for the page and reset once it has been answered.
  SchemeResponderPtr slow_page;
  auto builder = qora::gtk::make_app_builder();
  // Requests on kLocalScheme reach this callback with a responder that may be answered later
  // rather than before returning.
  builder->async_scheme(kLocalScheme, [&](App&, SchemeRequest request, SchemeResponderPtr responder) {
    if (request.uri.ends_with("/slow.html")) {
      // Keeping the responder without answering leaves the request open, so the navigation has
      // started but cannot commit.
      slow_page = responder;  // answered once the old page has spoken
      result["slow_request_seen"] = true;
    } else if (request.uri.ends_with("/slow.js")) {
      responder->respond(page_response({"text/javascript", kSlowScript}));
    } else {
      // Any other path on this scheme gets a 404.
      responder->respond(SchemeResponse{.status = 404});
    }
  });
  // Each call carries the command, its args and the caller's window label and URL, and the reply
  // settles the page's promise.
  builder->command_handler([&](App& app, CommandCall call, CommandReplyPtr reply) {
    const std::string& command = call.command;
    if (command == "nested") {
      // resolve takes JSON text. The page stringifies what it gets back, which shows whether key
      // order and the non-ASCII value come through as written here.
      reply->resolve(R"({"z":1,"a":{"y":[3,{"k":2,"b":1}],"c":null},"m":"é"})");
    } else if (command == "whoami") {
      // The caller's identity as the bridge recorded it. The page also asks for this after trying
      // to replace window.__QORA__.
      reply->resolve(ojson{{"label", call.window_label}, {"url", call.window_url}}.dump());
    } else if (command == "echo_args") {
      // Echoes args as received. The page also sends no args, an array, a number and null, and
      // records the answer or the rejection for each.
      reply->resolve(call.args.dump());
    } else if (command == "fail") {
      reply->reject("Échec prévu.");
    } else if (command == "later") {
      // The reply pointer is copied into the detached thread, so it stays alive after the handler
      // returns and is answered from another thread.
      std::thread([reply] { reply->resolve(R"({"answered":"ailleurs"})"); }).detach();
    } else if (command == "drop") {
      // The reply goes out of scope unanswered.
    } else if (command == "twice") {
      // Two resolves and then a reject on one reply. The page records which of them its promise
      // settles with.
      reply->resolve("1");
      reply->resolve("2");
      reply->reject("trop tard");
    } else if (command == "not_json") {
      // Text that is not valid JSON handed to resolve; the page records through settle what comes
      // of it.
      reply->resolve("{pas du json");
    } else if (command == "report") {
      // Copies the page's collected results into the scenario's result as its "page" entry.
      result["page"] = ojson::parse(call.args.dump());
      reply->resolve("null");
    } else if (command == "start_slow_navigation") {
      // The caller is the window whose page is about to be replaced.
      auto window = app.window(call.window_label);
      // Records only whether the navigate call itself succeeded; the new page has not been
      // answered yet.
      result["navigate_ok"] = window->navigate(local_url("/slow.html")).ok();
      // Answered once the engine asks for the new page: the navigation is under way.
      when([&] { return slow_page != nullptr; }, [reply] { reply->resolve("null"); });
    } else if (command == "during_navigation") {
      // The GTK window is found by the title given in setup. Its web view URI is compared with the
      // caller's URL and the window's URL while the navigation is pending.
      GtkWindow* shown = toplevel_titled("Pont");
      result["during"] = {{"caller_url", call.window_url},
                          {"window_url", *app.window(call.window_label)->url()},
                          {"view_uri", webkit_web_view_get_uri(web_view_in(shown))}};
      reply->resolve("null");
      // The page is answered only after the reply has been resolved, so during_navigation finishes
      // under the old page before the navigation can commit.
      slow_page->respond(page_response({"text/html; charset=utf-8", kSlowPage}));
      // Releases the held responder so it is not answered twice.
      slow_page.reset();
    } else if (command == "after_navigation") {
      // Identity as seen from the committed slow page. After this the scenario reports and ends.
      result["after"] = {{"caller_url", call.window_url},
                         {"window_url", *app.window(call.window_label)->url()}};
      reply->resolve("null");
      report(result);
      app.exit(0);
    } else {
      // Unknown commands are rejected with their name; this also covers what the page sends as a
      // numeric command.
      reply->reject("inconnue : " + command);
    }
  });
  // The title "Pont" set here is how during_navigation finds the window.
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto window = app.build_window(
        WindowOptions{.label = "pont", .url = launcher_url("/bridge.html"), .title = "Pont"});
    if (!window) return window.error();
    return success();
  });
  // Paths served through launcher_url; /slow.html is absent here and goes through the async scheme
  // instead.
  Pages pages{{"/bridge.html", {"text/html; charset=utf-8", kBridgePage}},
              {"/bridge.js", {"text/javascript", kBridgeScript}}};
  // A failed build returns 2, apart from whatever code run ends with.
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
