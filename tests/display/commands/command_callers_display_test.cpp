// Who may run the launcher's commands, as a table: every kind of window ("settings", "main",
// "local", a pop-up) shows a page that calls them in every way a page can: its own
// window.__QORA__, the script-message handler posted to directly, and each kind of frame it can
// hold (same origin, about:blank, srcdoc, data:, sandboxed, blob:, another origin), then the
// window is taken to a blob: and a data: top-level page. The real GTK backend delivers the
// calls to the application's real command handler and its caller guard.
//
// Each caller reads (the desktop state) and changes something (removes the saved server named
// after its window and row), so the servers left at the end show exactly whose changes got
// through. Only the launcher's own top page may act; a same-origin frame reaching up to the
// page's window.__QORA__ is the page itself. Every other caller is refused with the guard's
// French text and changes nothing.
//
// Every window shows a page of the launcher's origin, which leaves the window's label as the
// only difference the guard can see, and carries no navigation policy, so that every frame
// loads: the bridge must hold on its own, wherever a policy would let a frame in. What the real
// policies say about blob: and data: top-level pages is checked beside the table. One
// GtkApplication runs per process, so this file holds a single test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/request_target.hpp"
#include "lib/commands.hpp"
#include "lib/config.hpp"
#include "platform/gtk/bridge_message.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "shell/app_state.hpp"
#include "shell/navigation_policy.hpp"
#include "util/url.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using nlohmann::json;

namespace {

const char* const kAnswered = "répondu";

struct CallerRow {
  const char* row;  // as the page names it, and in the name of its server
  const char* caller;
  bool answered_in_launcher;
  // typeof window.__QORA__ where the caller runs: only top-level pages get the bridge.
  const char* own_bridge;
};

// What must happen, per caller: answered (in the launcher window only) or refused everywhere.
constexpr CallerRow kCallers[] = {
    {"page", "top page, window.__QORA__.invoke", true, "object"},
    {"page-brut", "top page, messageHandlers.qora.postMessage without the key", false, "object"},
    {"cadre-meme-origine", "same-origin frame, its own messageHandlers", false, "undefined"},
    {"cadre-meme-origine-parent", "same-origin frame, parent.__QORA__ (the page itself)", true, "undefined"},
    {"cadre-about-blank", "about:blank frame, its own messageHandlers", false, "undefined"},
    {"cadre-about-blank-parent", "about:blank frame, parent.__QORA__ (the page itself)", true, "undefined"},
    {"cadre-srcdoc", "srcdoc frame, its own messageHandlers", false, "undefined"},
    {"cadre-srcdoc-parent", "srcdoc frame, parent.__QORA__ (the page itself)", true, "undefined"},
    {"cadre-data", "data: frame (opaque origin)", false, "undefined"},
    {"cadre-sandbox", "sandboxed srcdoc frame (opaque origin)", false, "undefined"},
    {"cadre-blob", "blob: frame made by the page, its own messageHandlers", false, "undefined"},
    {"cadre-blob-parent", "blob: frame, parent.__QORA__ (the page itself)", true, "undefined"},
    {"cadre-autre-origine", "frame of another origin (qora-local)", false, "undefined"},
    {"haut-blob", "blob: top-level page, its own window.__QORA__", false, "object"},
    {"haut-blob-brut", "blob: top-level page, messageHandlers without the key", false, "object"},
    {"haut-data", "data: top-level page, its own window.__QORA__", false, "object"},
    {"haut-data-brut", "data: top-level page, messageHandlers without the key", false, "object"},
};

const char* const kWindows[] = {"settings", "main", "local", "popup-1"};

std::string server_of(const std::string& window, const std::string& row) {
  return "https://" + window + "-" + row + ".example/";
}

// Shared by every caller through its source text: a raw post to the handler this document sees,
// a call through a bridge object, and the report to the top page.
const char* const kCallerScript = R"JS(
const serverOf = (label, row) => 'https://' + label + '-' + row + '.example/';
const described = (value) => value && typeof value === 'object' && Array.isArray(value.servers) ? 'répondu' : 'réponse inattendue';
async function callRaw(label, row) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.qora;
  const send = async (cmd, args) => {
    if (!handler) return 'pas de gestionnaire';
    try {
      const envelope = JSON.parse(await handler.postMessage({ cmd, args }));
      return 'err' in envelope ? envelope.err : described(envelope.ok);
    } catch (e) { return 'exception : ' + e; }
  };
  return { bridge: typeof window.__QORA__, read: await send('desktop_state', {}),
           write: await send('remove_server', { url: serverOf(label, row) }) };
}
async function callBridge(bridge, label, row) {
  const send = async (cmd, args) => {
    if (!bridge) return 'pas de pont';
    try { return described(await bridge.invoke(cmd, args)); }
    catch (e) { return typeof e === 'string' ? e : 'exception : ' + e; }
  };
  return { bridge: typeof window.__QORA__, read: await send('desktop_state'),
           write: await send('remove_server', { url: serverOf(label, row) }) };
}
function report(row, out) { (window.top === window ? window : window.parent).postMessage({ row, out }, '*'); }
async function runFrame(label, row, sameOrigin) {
  report(row, await callRaw(label, row));
  if (sameOrigin) report(row + '-parent', await callBridge(window.parent.__QORA__, label, row + '-parent'));
}
// A top-level page tells the test what its callers got.
function tell(label, out) {
  fetch('qora-local://localhost/__rapport__?fenetre=' + encodeURIComponent(label) + '&donnees=' +
        encodeURIComponent(JSON.stringify(out)), { mode: 'no-cors' }).catch(() => {});
}
async function topLevel(label, row) {
  const out = {};
  out[row] = await callBridge(window.__QORA__, label, row);
  out[row + '-brut'] = await callRaw(label, row + '-brut');
  tell(label, out);
}
)JS";

std::string data_top_level_page(const std::string& label) {
  return std::string(R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>)HTML") +
         kCallerScript + "\ntopLevel(" + json(label).dump() + ", 'haut-data');\n</script></body></html>";
}

std::string table_page() {
  return std::string(R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>)HTML") +
         kCallerScript + R"JS(
const label = decodeURIComponent(location.hash.slice(1));
// Declared with var: an eval from outside the frame keeps let and const to itself.
const source = callRaw.toString() + callBridge.toString() + report.toString() + runFrame.toString() +
  topLevel.toString() + tell.toString() + ';var serverOf = ' + serverOf.toString() + ';var described = ' + described.toString() + ';';
const scripted = (call) => '<!doctype html><meta charset="utf-8"><script>' + source + call + '</scr' + 'ipt>';
const framedScript = (row, sameOrigin) => scripted('runFrame(' + JSON.stringify(label) + ',"' + row + '",' + sameOrigin + ')');
const results = {};
const waiting = new Set();
const frame = (row, attributes, sameOrigin) => {
  waiting.add(row);
  if (sameOrigin) waiting.add(row + '-parent');
  const element = document.createElement('iframe');
  for (const [k, v] of Object.entries(attributes)) element.setAttribute(k, v);
  document.body.appendChild(element);
  return element;
};
const blobPage = (html) => URL.createObjectURL(new Blob([html], { type: 'text/html' }));
const finish = () => tell(label, results);
// Once the test has the report: the window becomes a blob: top-level page of the page's own making.
window.goToBlob = () => { location.href = blobPage(scripted('topLevel(' + JSON.stringify(label) + ',"haut-blob")')); };
window.addEventListener('message', (event) => {
  if (!event.data || typeof event.data.row !== 'string' || !waiting.has(event.data.row)) return;
  results[event.data.row] = event.data.out;
  waiting.delete(event.data.row);
  if (waiting.size === 0) finish();
});
(async () => {
  waiting.add('page').add('page-brut');
  results['page'] = await callBridge(window.__QORA__, label, 'page');
  waiting.delete('page');
  results['page-brut'] = await callRaw(label, 'page-brut');
  waiting.delete('page-brut');
  frame('cadre-meme-origine', { src: '/cadre.html#' + encodeURIComponent(label) }, true);
  const blank = frame('cadre-about-blank', { src: 'about:blank' }, true);
  blank.contentWindow.eval(source);
  blank.contentWindow.runFrame(label, 'cadre-about-blank', true);
  frame('cadre-srcdoc', { srcdoc: framedScript('cadre-srcdoc', true) }, true);
  frame('cadre-data', { src: 'data:text/html;charset=utf-8,' + encodeURIComponent(framedScript('cadre-data', false)) }, false);
  frame('cadre-sandbox', { sandbox: 'allow-scripts', srcdoc: framedScript('cadre-sandbox', false) }, false);
  frame('cadre-blob', { src: blobPage(framedScript('cadre-blob', true)) }, true);
  frame('cadre-autre-origine', { src: 'qora-local://localhost/cadre.html#' + encodeURIComponent(label) }, false);
})();
</script></body></html>)JS";
}

// A frame served by URL (the launcher's origin, or another): its window label comes in the hash.
std::string frame_page(const std::string& row, bool same_origin) {
  return std::string(R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>)HTML") +
         kCallerScript + "\nrunFrame(decodeURIComponent(location.hash.slice(1)), " + json(row).dump() +
         (same_origin ? ", true" : ", false") + ");\n</script></body></html>";
}

std::string data_url(const std::string& html) {
  static const char* const hex = "0123456789ABCDEF";
  std::string url = "data:text/html;charset=utf-8,";
  for (unsigned char c : html) {
    if (std::isalnum(c)) {
      url.push_back(static_cast<char>(c));
    } else {
      url += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return url;
}

std::string field(const json& out, const char* key) {
  if (!out.is_object() || !out.contains(key) || !out[key].is_string()) return "(rien)";
  return out[key].get<std::string>();
}

SchemeResponse html(const std::string& body) {
  return SchemeResponse{.status = 200, .content_type = "text/html; charset=utf-8", .body = body};
}

AppContext context_for() {
  static const std::string table = table_page();
  static const std::string same_origin_frame = frame_page("cadre-meme-origine", true);
  AppContext context = qora::display_testing::test_context(
      "Essai des appelants des commandes", "org.qora.essai.commandes",
      [](std::string_view path) -> std::optional<SchemeResponse> {
        if (path == "/table.html") return html(table);
        if (path == "/cadre.html") return html(same_origin_frame);
        return std::nullopt;
      });
  // The launcher's real origin: the one the guard lets act.
  context.launcher_scheme = std::string(qora::lib::kLauncherScheme);
  context.launcher_host = std::string(qora::lib::kLauncherHost);
  return context;
}

std::string launcher_url(const std::string& path) {
  return std::string(qora::lib::kLauncherScheme) + "://" + std::string(qora::lib::kLauncherHost) +
         path;
}

}  // namespace

TEST(CommandCallers, OnlyTheLauncherWindowsOwnTopPageIsAnswered) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // The bridge refuses a message without its key with the same text the guard gives any caller
  // other than the launcher page.
  ASSERT_EQ(qora::gtk::kOtherCallerText, qora::lib::kLauncherOnly);

  namespace fs = std::filesystem;
  // Made before the application, removed after it and its web engine.
  const qora::display_testing::FolderRemovedLast folder(
      fs::temp_directory_path() / ("qora-appelants-" + std::to_string(::getpid())));
  const fs::path& work = folder.path();
  fs::create_directories(work / "config");
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);

  auto state = std::make_shared<qora::shell::AppState>();
  state->config_dir = work / "config";
  for (const char* window : kWindows) {
    for (const auto& caller : kCallers) {
      state->settings.servers.push_back({.url = server_of(window, caller.row), .label = caller.row});
    }
  }

  // Window label -> row -> what the caller reported.
  std::map<std::string, json> reported;
  std::set<std::string> finished;
  std::map<std::string, bool> policy_allows;
  std::mutex mutex;
  bool timed_out = false;

  auto builder = qora::gtk::make_app_builder();
  builder->manage(state, "AppState");
  builder->command_handler(qora::lib::launcher_command_handler());
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    static const std::string page = frame_page("cadre-autre-origine", false);
    if (request.uri.find("/cadre.html") != std::string::npos) {
      responder->respond(html(page));
      return;
    }
    responder->respond(SchemeResponse{.status = 204});
    // A report: ?fenetre=<window label>&donnees=<the rows as JSON>.
    const auto target = qora::files::split_request_uri(request.uri);
    const std::string window = qora::files::query_param(target.query, "fenetre");
    const json rows = json::parse(qora::files::query_param(target.query, "donnees"), nullptr, false);
    if (window.empty() || !rows.is_object()) return;
    std::lock_guard lock(mutex);
    for (const auto& [row, out] : rows.items()) reported[window][row] = out;
    auto shown = app.window(window);
    if (rows.contains("page")) {
      // The page's own rows are in: the window becomes a blob: top-level page of its making.
      if (shown) (void)shown->eval("goToBlob()");
    } else if (rows.contains("haut-blob")) {
      // The last caller: a data: top-level page, which only the application can open.
      if (shown) (void)shown->navigate(data_url(data_top_level_page(window)));
    } else if (rows.contains("haut-data")) {
      finished.insert(window);
      if (finished.size() == std::size(kWindows)) app.exit(0);
    }
  });
  builder->setup([&](App& app) -> qora::Status {
    app.start_timer(std::chrono::seconds(120), [&] {
      timed_out = true;
      app.exit(3);
    });
    // Where the real policies would let a blob: or data: top-level page in at all.
    const auto server = qora::url::parse("https://serveur.example/");
    const auto local = qora::url::parse("qora-local://localhost/dalvor/local/vantrel/");
    for (const std::string target : {"data:text/html,x", "blob:qora-app://localhost/1"}) {
      policy_allows["settings " + target] =
          qora::shell::on_settings_navigation(app, NavigationRequest{target});
    }
    for (const std::string target : {"data:text/html,x", "blob:https://serveur.example/1"}) {
      policy_allows["main " + target] =
          qora::shell::on_navigation(app, server->origin(), NavigationRequest{target});
    }
    for (const std::string target : {"data:text/html,x", "blob:qora-local://localhost/1"}) {
      policy_allows["local " + target] =
          qora::shell::on_navigation(app, local->origin(), NavigationRequest{target});
    }

    for (const std::string label : kWindows) {
      auto built = app.build_window(WindowOptions{
          .label = label, .url = launcher_url("/table.html#" + label), .title = label});
      if (!built) return built.error();
    }
    return qora::success();
  });
  ASSERT_TRUE(builder->build(context_for()).ok());
  const int code = builder->run([](App&, const RunEvent&) {});

  std::lock_guard lock(mutex);
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(code, 0);

  for (const auto& [navigation, allowed] : policy_allows) {
    EXPECT_FALSE(allowed) << "the navigation policy lets in " << navigation;
  }

  std::set<std::string> servers_left;
  for (const auto& profile : qora::shell::settings_snapshot(*state).servers) {
    servers_left.insert(profile.url);
  }

  const std::string refused(qora::lib::kLauncherOnly);
  for (const std::string window : kWindows) {
    for (const auto& caller : kCallers) {
      const bool answered = window == "settings" && caller.answered_in_launcher;
      const std::string must = answered ? kAnswered : refused;
      const json& out = reported[window][caller.row];
      const std::string where = window + " / " + caller.caller;
      std::printf("%-9s %-26s %-10s read: %-40s write: %s\n", window.c_str(), caller.row,
                  field(out, "bridge").c_str(), field(out, "read").c_str(),
                  field(out, "write").c_str());
      EXPECT_EQ(field(out, "read"), must) << where;
      EXPECT_EQ(field(out, "write"), must) << where;
      EXPECT_EQ(field(out, "bridge"), caller.own_bridge) << where;
      // A refused caller's server is still there; an answered one's is gone.
      EXPECT_EQ(servers_left.contains(server_of(window, caller.row)), !answered) << where;
    }
  }
}
