// The application's side of bench/local_memory_bench.sh: a window of the real GTK backend whose
// "qora-local" scheme is served by the application's own local server and file service, doing
// the same work as a floor program of bench/floors, and printing the same figures: the resident
// memory of the process when the window is built ("start VmRSS") and its peak at the end
// ("end VmHWM"), and the time the page waited.
//
//   local_memory_app read FILE           a local page reads FILE through "lire"
//   local_memory_app refuse COUNT MB     a page of another origin posts COUNT bodies of MB
//                                        megabytes to the file service, which refuses them (403)
//   local_memory_app write MB FOLDER     a local page writes a body of MB megabytes through
//                                        "ecrire" to a document in FOLDER
//   local_memory_app saves COUNT FOLDER  a local page sends COUNT saves of a few bytes at once
//                                        to a document in FOLDER
//   local_memory_app cycles COUNT FOLDER [floor]
//                                        COUNT times, a local window opens on a 64 KiB document
//                                        in FOLDER, its page reads it, saves it, reports it saved
//                                        and asks to close ("fermer"); prints the resident memory
//                                        and the heap after each tenth cycle ("cycle N VmRSS").
//                                        With "floor" the page only asks to close: what the
//                                        window's own life keeps, without the file service's work
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/app_paths.hpp"
#include "platform/gtk/gtk_backend.hpp"

using namespace qora::platform;

namespace {

void print_memory(const char* tag) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM") || line.starts_with("VmRSS")) std::printf("%s %s\n", tag, line.c_str());
  }
  // The C library's heap: what the program holds in it, and what it keeps besides, free but not
  // given back (all its arenas, blocks mapped on their own included).
  const struct mallinfo2 heap = mallinfo2();
  std::printf("%s heap: %zu kB in use, %zu kB free\n", tag, (heap.uordblks + heap.hblkhd) / 1024,
              heap.fordblks / 1024);
  std::fflush(stdout);
}

// The page reports "got N in T ms" as the floors' pages do.
std::string read_page() {
  return R"HTML(<!doctype html><html><body><script>
setTimeout(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const t0 = performance.now();
  const b = await (await fetch('/__fichier__/lire?jeton=' + token, { method: 'POST' })).arrayBuffer();
  fetch('/__rapport__', { method: 'POST',
    body: 'got ' + b.byteLength + ' in ' + Math.round(performance.now() - t0) + ' ms' });
}, 300);
</script></body></html>)HTML";
}

std::string write_page(int megabytes) {
  return R"HTML(<!doctype html><html><body><script>
setTimeout(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const big = 'x'.repeat()HTML" + std::to_string(megabytes) + R"HTML( * 1024 * 1024);
  const t0 = performance.now();
  const r = await fetch('/__fichier__/ecrire?jeton=' + token, { method: 'POST', body: big });
  fetch('/__rapport__', { method: 'POST',
    body: 'wrote ' + r.status + ' in ' + Math.round(performance.now() - t0) + ' ms' });
}, 300);
</script></body></html>)HTML";
}

std::string saves_page(int count) {
  return R"HTML(<!doctype html><html><body><script>
setTimeout(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const t0 = performance.now();
  const sent = [];
  for (let i = 0; i < )HTML" + std::to_string(count) + R"HTML(; i++)
    sent.push(fetch('/__fichier__/ecrire?jeton=' + token, { method: 'POST', body: String(i) }));
  const saved = (await Promise.all(sent)).filter((r) => r.status === 200).length;
  fetch('/__rapport__', { method: 'POST',
    body: 'saved ' + saved + ' in ' + Math.round(performance.now() - t0) + ' ms' });
}, 300);
</script></body></html>)HTML";
}

std::string refuse_page(int count, int megabytes) {
  return R"HTML(<!doctype html><html><body><script>
setTimeout(() => {
  const big = 'x'.repeat()HTML" + std::to_string(megabytes) + R"HTML( * 1024 * 1024);
  for (let i = 0; i < )HTML" + std::to_string(count) + R"HTML(; i++)
    fetch('qora-local://localhost/__fichier__/ecrire?jeton=x',
          { method: 'POST', mode: 'no-cors', body: big }).catch(() => {});
}, 300);
</script></body></html>)HTML";
}

// One cycle of a local window's life: read the document, save it back, report it saved, close.
std::string cycle_page() {
  return R"HTML(<!doctype html><html><body><script>
setTimeout(async () => {
  const token = new URLSearchParams(location.search).get('fichier');
  const post = (action, body) => fetch('/__fichier__/' + action, { method: 'POST', body });
  const bytes = await (await post('lire?jeton=' + token)).arrayBuffer();
  await post('etat?modifie=1');
  await post('ecrire?jeton=' + token, bytes);
  await post('etat?modifie=0');
  post('fermer');
}, 0);
</script></body></html>)HTML";
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Counts the answers of the refused requests.
class CountingResponder : public SchemeResponder {
 public:
  CountingResponder(SchemeResponderPtr inner, std::function<void()> answered)
      : inner_(std::move(inner)), answered_(std::move(answered)) {}
  void respond(SchemeResponse response) override {
    inner_->respond(std::move(response));
    answered_();
  }

 private:
  SchemeResponderPtr inner_;
  std::function<void()> answered_;
};

int usage() {
  std::fputs(
      "usage: local_memory_app read FILE | refuse COUNT MB | write MB FOLDER | saves COUNT FOLDER | "
      "cycles COUNT FOLDER [floor]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  const auto resources = qora::gtk::resource_dir_for(qora::gtk::current_executable());
  const auto standalone = resources / "standalone";
  std::filesystem::path document;
  int cycles = 0;
  std::string local_page = "<p>local</p>";
  std::string other_page;
  int expected_refusals = 0;
  if (mode == "read") {
    document = std::filesystem::absolute(argv[2]);
    local_page = read_page();
  } else if (mode == "refuse" && argc >= 4) {
    expected_refusals = std::atoi(argv[2]);
    other_page = refuse_page(expected_refusals, std::atoi(argv[3]));
  } else if (mode == "write" && argc >= 4) {
    document = std::filesystem::absolute(std::filesystem::path(argv[3]) / "ecrit.bin");
    write_file(document, "");
    local_page = write_page(std::atoi(argv[2]));
  } else if (mode == "saves" && argc >= 4) {
    document = std::filesystem::absolute(std::filesystem::path(argv[3]) / "classeur.csv");
    write_file(document, "");
    local_page = saves_page(std::atoi(argv[2]));
  } else if (mode == "cycles" && argc >= 4) {
    cycles = std::atoi(argv[2]);
    document = std::filesystem::absolute(std::filesystem::path(argv[3]) / "classeur.csv");
    write_file(document, std::string(64 * 1024, 'c'));
    local_page = argc >= 5 && std::string(argv[4]) == "floor"
                     ? "<script>fetch('/__fichier__/fermer', { method: 'POST' });</script>"
                     : cycle_page();
  } else {
    return usage();
  }
  write_file(standalone / "pages" / "home.html", local_page);

  const auto config = std::filesystem::temp_directory_path() /
                      ("qora-memory-bench-" + std::to_string(::getpid()));
  auto files = std::make_shared<qora::files::Files>(config / "fichiers.json");
  std::filesystem::create_directories(config);
  const std::string token = document.empty() ? "" : qora::files::register_file(*files, document);

  std::atomic<int> refusals{0};
  int cycles_done = 0;  // main thread
  const std::string local_url = "qora-local://localhost/dalvor/local/vantrel/?fichier=" + token;
  auto builder = qora::gtk::make_app_builder();
  // The next cycle's window, once the page has closed the last one; the end after the last.
  const auto next_cycle = [&](App& app) {
    if (++cycles_done % 10 == 0) {
      const std::string tag = "cycle " + std::to_string(cycles_done);
      print_memory(tag.c_str());
    }
    if (cycles_done == cycles) {
      app.exit(0);
      return;
    }
    (void)app.build_window(WindowOptions{.label = "local", .url = local_url, .title = "Banc"});
  };
  builder->async_scheme("qora-local", [&](App& app, SchemeRequest request,
                                          SchemeResponderPtr responder) {
    if (cycles > 0 && request.uri.find("/__fichier__/fermer") != std::string::npos) {
      // The window is gone once "fermer" answers.
      App* on = &app;
      responder = std::make_shared<CountingResponder>(std::move(responder), [&, on] {
        on->run_on_main([&, on] { next_cycle(*on); });
      });
    }
    if (request.uri.find("/__rapport__") != std::string::npos) {
      App* on = &app;
      std::thread([on, request = std::move(request), responder] {
        const std::string text = read_whole_body(request.body, 4096).value_or("?");
        responder->respond(SchemeResponse{.status = 204});
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        on->start_timer(std::chrono::seconds(1), [on] { on->exit(0); });
      }).detach();
      return;
    }
    if (expected_refusals > 0) {
      App* on = &app;
      responder = std::make_shared<CountingResponder>(std::move(responder), [&, on] {
        if (++refusals == expected_refusals) {
          on->start_timer(std::chrono::seconds(2), [on] { on->exit(0); });
        }
      });
    }
    qora::local::serve_local_request(app, std::move(request), std::move(responder));
  });
  builder->manage(files, "Files");
  builder->setup([&](App& app) -> qora::Status {
    if (cycles > 0) {
      // The application lives while a window exists: this one outlives the local windows.
      auto keeper = app.build_window(WindowOptions{
          .label = "garde", .url = "qora-bench-app://localhost/garde.html", .title = "Garde",
          .visible = false});
      if (!keeper) return keeper.error();
      print_memory("start");
      auto window = app.build_window(WindowOptions{.label = "local", .url = local_url, .title = "Banc"});
      if (!window) return window.error();
      return qora::success();
    }
    app.start_timer(std::chrono::seconds(120), [&] { app.exit(3); });
    const std::string url =
        other_page.empty()
            ? "qora-local://localhost/dalvor/local/vantrel/?fichier=" + token
            : "qora-bench-app://localhost/autre.html";
    auto window = app.build_window(WindowOptions{.label = other_page.empty() ? "local" : "autre",
                                                 .url = url,
                                                 .title = "Banc"});
    if (!window) return window.error();
    print_memory("start");
    return qora::success();
  });
  AppContext context;
  static const std::string icon(32 * 32 * 4, '\x7f');
  context.product_name = "Banc mémoire";
  context.identifier = "org.qora.banc.memoire" + std::to_string(::getpid());
  context.version = "1.0.0";
  context.launcher_scheme = "qora-bench-app";
  context.launcher_host = "localhost";
  context.launcher_asset = [&](std::string_view path) -> std::optional<SchemeResponse> {
    if (path == "/garde.html") {
      return SchemeResponse{.status = 200, .content_type = "text/html; charset=utf-8", .body = "<p>garde</p>"};
    }
    if (path != "/autre.html") return std::nullopt;
    return SchemeResponse{.status = 200, .content_type = "text/html; charset=utf-8", .body = other_page};
  };
  context.window_icon_rgba = icon;
  if (auto built = builder->build(context); !built) {
    std::fprintf(stderr, "%s\n", built.error_text().c_str());
    return 2;
  }
  const int code = builder->run([](App&, const RunEvent&) {});
  print_memory("end");
  std::filesystem::remove_all(config);
  std::filesystem::remove_all(standalone);
  if (mode == "refuse") std::printf("refused %d\n", refusals.load());
  return code;
}
