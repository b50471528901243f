// A custom scheme served by the application: answers given later from another thread, a dropped
// responder, request bodies of every kind a page can send (some of which crash WebKitGTK unless
// the page's shim turns them into bytes first), from the page and from a frame; and requests that
// reach the scheme once the application has ended.
#include <chrono>
#include <thread>

#include "../support/child_processes.hpp"
#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// The scheme page only loads its script; every check runs in kSchemeScript.
const char* const kSchemePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/scheme.js"></script></body></html>)HTML";

const char* const kFramePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script src="/frame.js"></script></body></html>)HTML";

// Runs inside the iframe. It posts a Blob to /echo and passes the echo to the parent, whose
// message listener resolves frame_post with it.
const char* const kFrameScript = R"JS(
fetch('/echo', { method: 'POST', body: new Blob(['depuis le cadre'], { type: 'text/plain' }) })
  .then((r) => r.json()).then((echo) => parent.postMessage(echo, '*'));
)JS";

// Sends each kind of request body in turn and collects every echo into one object, then posts that
// object to /report. The /report route is what ends the scenario.
const char* const kSchemeScript = R"JS(
const echo = async (init) => (await fetch('/echo', init)).json();
const sum = (bytes) => bytes.reduce((s, b) => (s + b) % 4294967296, 0);

window.addEventListener('load', async () => {
  const out = {};
  const later = await fetch('/later');
  out.later = { status: later.status, header: later.headers.get('x-essai'), text: await later.text() };
  out.dropped_status = (await fetch('/drop')).status;
  out.string_post = await echo({ method: 'POST', body: 'du texte é', headers: { 'X-Essai-Demande': 'oui' } });
  out.buffer_post = await echo({ method: 'POST', body: new Uint8Array(256).map((_, i) => i).buffer });
  const big = new Uint8Array(3 * 1024 * 1024).map((_, i) => (i * 7) & 255);
  out.big_post = await echo({ method: 'POST', body: big });
  out.big_sum = sum(big);
  out.blob_post = await echo({ method: 'POST', body: new Blob(['contenu du blob'], { type: 'text/plain' }) });
  const form = new FormData();
  form.append('champ', 'valeur');
  form.append('fichier', new Blob(['a,b'], { type: 'text/csv' }), 'f.csv');
  out.form_post = await echo({ method: 'POST', body: form });
  out.request_post = await (await fetch(new Request('/echo', { method: 'POST', body: new Blob(['par requête']) }))).json();
  out.xhr_post = await new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', '/echo');
    xhr.onload = () => resolve(JSON.parse(xhr.responseText));
    xhr.send(new Blob(['par xhr'], { type: 'text/plain' }));
  });
  out.xhr_form_post = await new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', '/echo');
    xhr.onload = () => resolve(JSON.parse(xhr.responseText));
    const withFile = new FormData();
    withFile.append('fichier', new File(['par xhr'], 'x.txt', { type: 'text/plain' }));
    xhr.send(withFile);
  });
  // A form posting a file is refused (by submit() and by a submission), and the page stays.
  const fileForm = document.createElement('form');
  fileForm.method = 'post';
  fileForm.enctype = 'multipart/form-data';
  fileForm.action = '/echo';
  const input = document.createElement('input');
  input.type = 'file';
  input.name = 'fichier';
  const files = new DataTransfer();
  files.items.add(new File(['contenu'], 'x.txt'));
  input.files = files.files;
  fileForm.appendChild(input);
  document.body.appendChild(fileForm);
  fileForm.submit();
  fileForm.requestSubmit();
  out.page_kept_after_file_form = location.pathname;
  out.frame_post = await new Promise((resolve) => {
    window.addEventListener('message', (event) => resolve(event.data), { once: true });
    const frame = document.createElement('iframe');
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  });
  await fetch('/report', { method: 'POST', body: JSON.stringify(out) });
});
)JS";

// Lowercase hex of each byte, high nibble first: byte 0xA5 gives "a5". The output is always twice
// as long as the input.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Adds bytes modulo 2^32, the same way as the page's sum, so big_sum can be compared with the
// echoed sum. Bytes 255 and 1 give 256.
std::uint64_t byte_sum(const std::string& bytes) {
  std::uint64_t sum = 0;
  for (unsigned char c : bytes) sum = (sum + c) % 4294967296u;
  return sum;
}

// Served as the application window's own page in the after-end scenario; it needs no content.
const char* const kPlainPage = R"HTML(<!doctype html><html><body></body></html>)HTML";

// Asks the scheme for an answer every few milliseconds, for as long as it lives, and counts the
// requests refused.
const char* const kPollingPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
window.refused = 0;
setInterval(() => fetch('/piece').catch(() => { window.refused++; }), 5);
</script></body></html>)HTML";

// Every echo is answered with status 200 and the JSON text as its body.
SchemeResponse json_response(const ojson& body) {
  return SchemeResponse{.status = 200, .content_type = "application/json", .body = body.dump()};
}

}  // namespace

int scheme_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  auto builder = qora::gtk::make_app_builder();
  builder->async_scheme(kLocalScheme, [&](App& app, SchemeRequest request, SchemeResponderPtr responder) {
    // Keeps everything after "localhost", which is 9 characters long. A URI ending in
    // localhost/later gives /later.
    const std::string path = request.uri.substr(request.uri.find("localhost") + 9);
    if (path == "/scheme.html") {
      responder->respond(page_response({"text/html; charset=utf-8", kSchemePage}));
    } else if (path == "/scheme.js") {
      responder->respond(page_response({"text/javascript", kSchemeScript}));
    } else if (path == "/frame.html") {
      responder->respond(page_response({"text/html; charset=utf-8", kFramePage}));
    } else if (path == "/frame.js") {
      responder->respond(page_response({"text/javascript", kFrameScript}));
    } else if (path == "/later") {
      // The shared responder is handed to a detached thread, so the answer comes later and from
      // another thread. The page checks for status 201, the x-essai header and the text.
      std::thread([responder] {
        responder->respond(SchemeResponse{.status = 201, .content_type = "text/plain",
                                          .headers = {{"X-Essai", "oui"}}, .body = "plus tard"});
      }).detach();
    } else if (path == "/drop") {
      // Dropped unanswered.
    } else if (path == "/echo") {
      // A body is read away from the main thread, which only hands its pieces over.
      std::thread([request = std::move(request), responder] {
        // The body is read with a limit of 2^30 bytes. A failed read echoes "?", so the reported
        // length is 1.
        const std::string body =
            qora::platform::read_whole_body(request.body, std::uint64_t{1} << 30).value_or("?");
        // The echo carries the method, length, content type, custom header and the caller's label
        // and URL. The frame's echo can therefore be told apart from the page's.
        ojson echo{{"method", request.method},
                   {"length", body.size()},
                   {"content_type", request.header("content-type").value_or("")},
                   {"custom_header", request.header("x-essai-demande").value_or("")},
                   {"label", request.webview_label},
                   {"url", request.webview_url}};
        // Bodies of up to 4096 bytes come back in full as hex, so the 256-byte buffer post fits.
        // The 3 MiB post gets only its sum.
        if (body.size() <= 4096) {
          echo["hex"] = hex(body);
        } else {
          echo["sum"] = byte_sum(body);
        }
        // The response is sent from the worker thread once the whole body has been read.
        responder->respond(json_response(echo));
      }).detach();
    } else if (path == "/report") {
      // app and result are captured by reference. Both outlive the detached thread's use of them,
      // because the run only ends after the queued exit below.
      std::thread([&app, &result, request = std::move(request), responder] {
        // The report is read with a limit of 1 MiB. A failed read leaves an empty body, which
        // ojson::parse would reject.
        std::string body = qora::platform::read_whole_body(request.body, 1 << 20).value_or("");
        // Answered before the exit is queued, so the page's final fetch completes.
        responder->respond(SchemeResponse{.status = 204});
        // result, report and exit are touched only on the main thread. The body is moved into the
        // queued task rather than shared.
        app.run_on_main([&app, &result, body = std::move(body)] {
          result["page"] = ojson::parse(body);
          report(result);
          app.exit(0);
        });
      }).detach();
    } else {
      // Any path not listed above gets a 404 with no body.
      responder->respond(SchemeResponse{.status = 404});
    }
  });
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    // The window loads from the custom scheme, so every request of the page and its frame goes
    // through the handler above.
    auto window = app.build_window(
        WindowOptions{.label = "schema", .url = local_url("/scheme.html"), .title = "Schéma"});
    if (!window) return window.error();
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

// A web view of the engine's own, which the application does not own, asks the scheme for an
// answer every few milliseconds; the application ends at its first request. The scheme's routes
// live as long as the engine, and the view goes on asking once the application is gone, as
// requests still on their way when it ends do while the engine's processes end: none of them
// reaches the handler, which belonged to the application.
int scheme_after_end_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  // Counts requests answered while the application ran. The first poll request to arrive ends the
  // run.
  int while_running = 0;
  // Set only after the builder's block has ended. From then on the handler, if it is reached at
  // all, just counts into after_end and answers nothing.
  bool ended = false;
  int after_end = 0;
  int code = 0;
  // The offscreen window and its view are created in setup, but they are used and destroyed after
  // the builder is gone.
  GtkWidget* outliving = nullptr;
  WebKitWebView* outliving_view = nullptr;
  {
    // The builder lives only in this block, so it and its handler are gone before the polling
    // below continues.
    auto builder = qora::gtk::make_app_builder();
    builder->async_scheme(kLocalScheme, [&](App& app, SchemeRequest request,
                                            SchemeResponderPtr responder) {
      // Any request reaching the handler after the end is counted and left unanswered. The test
      // expects this count to stay at zero.
      if (ended) {
        ++after_end;
        return;
      }
      if (request.uri.ends_with("/page.html")) {
        responder->respond(page_response({"text/html; charset=utf-8", kPlainPage}));
      } else if (request.uri.ends_with("/poll.html")) {
        responder->respond(page_response({"text/html; charset=utf-8", kPollingPage}));
      } else {
        // Only the first poll request calls exit. Requests arriving while the exit is under way
        // are still answered with 204 and counted.
        if (++while_running == 1) app.exit(0);
        responder->respond(SchemeResponse{.status = 204});
      }
    });
    builder->setup([&](App& app) -> Status {
      start_watchdog(app, result);
      auto window = app.build_window(
          WindowOptions{.label = "fenetre", .url = local_url("/page.html"), .title = "Fenêtre"});
      if (!window) return window.error();
      // The extra view shares the window's web context, so its requests go to the same scheme
      // registration.
      WebKitWebView* own = web_view_in(toplevel_titled("Fenêtre"));
      outliving_view =
          WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(webkit_web_view_get_context(own)));
      // An offscreen window holds the view so it can load and poll without appearing on screen,
      // and without being one of the application's windows.
      outliving = gtk_offscreen_window_new();
      gtk_container_add(GTK_CONTAINER(outliving), GTK_WIDGET(outliving_view));
      gtk_widget_show_all(outliving);
      webkit_web_view_load_uri(outliving_view, local_url("/poll.html").c_str());
      return success();
    });
    if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
    // run returns once the first poll request has called exit(0); that status is what the scenario
    // returns.
    code = builder->run([](App&, const RunEvent&) {});
  }
  // Set after the builder has been destroyed, so any later call into the handler is counted as
  // after the end.
  ended = true;
  // The engine's view goes on asking a while, then tells how many of its requests were refused.
  ojson refused;
  bool asked = false;
  // The view keeps polling for one second after the run before it is asked for its refused count.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // With the application's loop ended, the default main context is turned by hand until evaluate's
  // callback stores a non-null value.
  while (refused.is_null()) {
    if (!asked && std::chrono::steady_clock::now() >= until) {
      asked = true;
      // The script is evaluated only once; the loop keeps iterating until the answer arrives.
      evaluate(outliving_view, "window.refused", [&refused](ojson value) { refused = value; });
    }
    // Dispatches every pending event without blocking, then sleeps 5 ms so the wait does not spin
    // the CPU.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Destroying the offscreen window releases the view before waiting for the engine's child
  // processes to end.
  gtk_widget_destroy(outliving);
  result["children_ended"] = qora::display_testing::wait_for_child_processes();
  result["answered_while_running"] = while_running;
  result["handled_after_end"] = after_end;
  result["refused_after_end"] = refused;
  // A single report holds the child-process result and the three counts: answered while running,
  // handled after the end, and refused by the page.
  report(result);
  return code;
}

}  // namespace qora::scenario
