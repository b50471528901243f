// A function called in a page gets its arguments as values: text that looks like script stays
// text, nested values keep their shape, and names that are not identifiers are refused.
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// Page titled "Appel"; its only job is to load call.js.
const char* const kIndex = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Appel</title></head>
<body><script src="/call.js"></script></body></html>)HTML";

// The 'loaded' command from this script is what triggers the call_function checks.
const char* const kCallScript = R"JS(
window.addEventListener('load', () => window.__QORA__.invoke('loaded', {}));
)JS";

// Body run by call_function, with its named arguments visible as the variables payload and count.
// It sends their types and values back as 'seen', and "injected" shows whether the text escaped
// its string.
const char* const kBody = R"JS(
window.__QORA__.invoke('seen', {
  payload_type: typeof payload,
  text: payload.text,
  list: payload.list,
  count,
  injected: window.injected === true,
});
)JS";

}  // namespace

int call_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  auto builder = qora::gtk::make_app_builder();
  // Every command is resolved first. 'loaded' starts the calls, and any other command is taken as
  // the 'seen' report.
  builder->command_handler([&](App& app, CommandCall call, CommandReplyPtr reply) {
    reply->resolve("true");
    auto window = app.window("appel");
    if (call.command == "loaded") {
      // "a-b" is not an identifier; the result records whether call_function accepted it.
      result["bad_name"] = window->call_function(kBody, {{"a-b", 1}}).ok();
      // An array instead of an object of named arguments.
      result["not_object"] = window->call_function(kBody, nlohmann::json::array()).ok();
      // The text tries to close a string and the script element. The list mixes null, accented
      // text and a nested object.
      const nlohmann::json payload = {
          {"text", "\"); window.injected = true; (\"</script><b>gras</b>"},
          {"list", {1, nullptr, "\u00e9t\u00e9", {{"k", false}}}}};
      result["called"] = window->call_function(kBody, {{"payload", payload}, {"count", 7}}).ok();
      return;
    }
    // Reached with the 'seen' report, which ends the scenario.
    result["seen"] = ojson::parse(call.args.dump());
    report(result);
    app.exit(0);
  });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto window = app.build_window(WindowOptions{
        .label = "appel", .url = launcher_url("/index.html"), .title = "Appel"});
    if (!window) return window.error();
    return success();
  });
  Pages pages{{"/index.html", {"text/html; charset=utf-8", kIndex}},
              {"/call.js", {"text/javascript", kCallScript}}};
  if (auto built = builder->build(test_context(identifier, pages)); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
