// A page's download waits, writing nothing, while the asynchronous "Enregistrer sous" chooser is
// open (the main loop keeps turning meanwhile), then goes where the chooser said; a cancelled
// download never reports an end. The end tells how many bytes came and how many the answer
// declared, except for a coded answer, whose declared length counts other bytes than those
// written. Requests for attention: an informational one fades by itself, a
// critical one stays until the window is focused.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <libsoup/soup.h>

#include <cstring>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

// Body of the /export answer.
constexpr const char* kCsv = "a;b\n1;2\n";
// Bytes that gzip cannot make smaller: coded, the answer declares more than is written.
constexpr std::size_t kIncompressible = 4000;

// First visible file chooser dialog, or null.
GtkFileChooserDialog* open_chooser() {
  for (GtkWindow* window : toplevels()) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      return GTK_FILE_CHOOSER_DIALOG(window);
    }
  }
  return nullptr;
}

// Downloads run in the engine's network process, which only reaches network schemes: the file
// comes from a small HTTP server on the loopback.
void on_export(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  // The attachment disposition turns the answer into a download and suggests the name bilan.csv.
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Content-Disposition", "attachment; filename=\"bilan.csv\"");
  soup_server_message_set_response(message, "text/csv", SOUP_MEMORY_STATIC, kCsv, std::strlen(kCsv));
  soup_server_message_set_status(message, 200, nullptr);
}

// data is the coded string given at registration. SOUP_MEMORY_COPY makes each answer copy it, so
// the original stays for later requests.
void on_compressed(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                   gpointer data) {
  const auto* coded = static_cast<const std::string*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_append(headers, "Content-Disposition",
                              "attachment; filename=\"compresse.bin\"");
  // Declared as gzip, so the client decodes it. The declared length then counts coded bytes, not
  // the bytes written to disk.
  soup_message_headers_append(headers, "Content-Encoding", "gzip");
  soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                   coded->data(), coded->size());
  soup_server_message_set_status(message, 200, nullptr);
}

// One conversion with INPUT_AT_END into a buffer of twice the input plus 64 bytes, then trimmed to
// what was written. For the 4000 noise bytes the buffer is 8064 bytes.
std::string gzip(const std::string& bytes) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
  std::string coded(bytes.size() * 2 + 64, '\0');
  gsize read = 0;
  gsize written = 0;
  g_converter_convert(G_CONVERTER(compressor), bytes.data(), bytes.size(), coded.data(),
                      coded.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  coded.resize(written);
  return coded;
}

// The fixed seed gives the same noise on every run. The coded copy is allocated once and kept for
// the server's lifetime.
std::string serve_export() {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, "/export", on_export, nullptr, nullptr);
  std::string noise(kIncompressible, '\0');
  GRand* random = g_rand_new_with_seed(36);
  for (char& byte : noise) byte = static_cast<char>(g_rand_int_range(random, 0, 256));
  g_rand_free(random);
  soup_server_add_handler(server, "/compresse", on_compressed, new std::string(gzip(noise)),
                          nullptr);
  // Port 0 lets the system pick a free port. An empty URL makes setup fail.
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) return "";
  GSList* uris = soup_server_get_uris(server);
  if (!uris) return "";
  char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
  // Only the /export URL is returned; the /compresse one is derived later by replacing its last
  // segment.
  std::string url = std::string(base) + "export";
  g_free(base);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return url;  // the server lives as long as the scenario's process
}

}  // namespace

int downloads_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  // mkdtemp fills in the XXXXXX in place inside the string, which is why data() is passed.
  std::string folder_pattern = (std::filesystem::temp_directory_path() / "qora-dl-XXXXXX").string();
  if (!mkdtemp(folder_pattern.data())) return 2;
  const std::filesystem::path folder = folder_pattern;
  // Counts download requests: the first goes to the chooser, the second is cancelled and the third
  // is saved directly to compresse.bin.
  std::atomic<int> requests{0};
  std::atomic<int> ends{0};
  // Advanced every 20 ms by a GLib timer. If it still grows while the chooser is open, the main
  // loop is turning.
  std::atomic<int> ticks{0};
  int ticks_when_shown = 0;
  ojson events = ojson::array();
  bool navigated = false;

  std::string export_url;
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    export_url = serve_export();
    if (export_url.empty()) return error("pas de serveur");
    result["export_url"] = export_url;
    g_timeout_add(20, [](gpointer data) -> gboolean {
      ++*static_cast<std::atomic<int>*>(data);
      return G_SOURCE_CONTINUE;
    }, &ticks);
    WindowOptions options{.label = "main", .url = launcher_url("/"), .title = "Principale"};
    options.on_download = [&](const std::string& label, const DownloadEvent& event) {
      if (const auto* asked = std::get_if<DownloadRequested>(&event)) {
        events.push_back({{"label", label}, {"requested", asked->url}, {"destination", asked->destination}});
        // Incremented before the comparisons, so requests holds 1, 2, then 3 for the three
        // downloads.
        if (++requests == 3) {
          asked->decision->save_to(folder / "compresse.bin");
        } else if (requests == 1) {
          // The asynchronous chooser returns at once. Its callback later gets the chosen path or
          // nothing and decides the download, whose decision it keeps a copy of.
          app.dialogs().ask_file_to_save(
              FileDialogOptions{.title = "Enregistrer sous", .directory = folder,
                                .file_name = asked->destination},
              [decision = asked->decision](std::optional<std::filesystem::path> chosen) {
                if (chosen) decision->save_to(*chosen); else decision->cancel();
              });
        } else {
          asked->decision->cancel();
        }
      } else {
        // Anything that is not a request is an end.
        const auto& end = std::get<DownloadFinished>(event);
        events.push_back({{"label", label},
                          {"finished", end.url},
                          {"success", end.success},
                          {"id", end.id},
                          {"received", end.received},
                          {"declared", end.declared ? ojson(*end.declared) : ojson()}});
        ++ends;
      }
      result["events"] = events;
    };
    // The first finished load of the launcher page starts the first download. navigated keeps
    // later loads from starting it again.
    options.on_page_load = [&](const std::string&, PageLoad load) {
      if (load != PageLoad::Finished || navigated) return;
      navigated = true;
      (void)app.window("main")->navigate(export_url);
    };
    auto window = app.build_window(options);
    if (!window) return window.error();

    // Reads the chooser's title, modality, overwrite confirmation and suggested name once it
    // appears.
    when([] { return open_chooser() != nullptr; }, [&] {
      GtkFileChooserDialog* dialog = open_chooser();
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      char* name = gtk_file_chooser_get_current_name(chooser);
      result["dialog"] = {{"title", gtk_window_get_title(GTK_WINDOW(dialog))},
                          {"modal", gtk_window_get_modal(GTK_WINDOW(dialog)) != 0},
                          {"overwrite_confirmation", gtk_file_chooser_get_do_overwrite_confirmation(chooser) != 0},
                          {"name", name ? name : ""}};
      g_free(name);
      // Ten more ticks, about 200 ms, must pass with the chooser open before the user answers.
      ticks_when_shown = ticks;
      // While the user thinks, nothing lands in the folder and the loop keeps turning; then the
      // user names the file and confirms.
      when([&] { return ticks >= ticks_when_shown + 10; }, [&] {
        result["loop_turned_while_open"] = true;
        // Number of entries in the folder while the chooser is open; the download should have
        // written none yet.
        result["files_while_open"] = std::distance(std::filesystem::directory_iterator(folder),
                                                   std::filesystem::directory_iterator());
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(open_chooser());
        gtk_file_chooser_set_current_name(chooser, "choisi.csv");
        gtk_button_clicked(
            GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT)));
      });
    });
    // The first download has ended and the file named in the chooser is read back.
    when([&] { return ends == 1; }, [&] {
      result["saved"] = read_text(folder / "choisi.csv");
      // The same download again, cancelled: it never reports an end.
      (void)app.window("main")->navigate(export_url);
      // requests == 2 means the repeated download was asked and cancelled; only then is the
      // compressed one started.
      when([&] { return requests == 2; }, [&] {
        // Replaces the last "/export" segment with "/compresse".
        const std::string compressed = export_url.substr(0, export_url.rfind('/')) + "/compresse";
        (void)app.window("main")->navigate(compressed);
      });
      // The compressed download is the second end, because the cancelled one never reports one.
      when([&] { return ends == 2; }, [&] {
        // Bytes on disk, to compare with the end's received and declared counts.
        result["compressed_size"] = std::filesystem::file_size(folder / "compresse.bin");
        // Waits 1.5 s so that a late end from the cancelled download would still show in the
        // reported events.
        app.start_timer(std::chrono::milliseconds(1500), [&] {
          result["events"] = events;
          std::vector<std::string> files;
          for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path().filename().string());
          }
          // Sorted so the file list is the same on every run.
          std::sort(files.begin(), files.end());
          result["files"] = files;
          // The folder is removed before reporting, so nothing is left behind when the scenario
          // ends.
          std::filesystem::remove_all(folder);
          report(result);
          app.exit(0);
        });
      });
    });
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

int attention_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    // Hidden, so that no focus answers the requests before they are read.
    auto built = app.build_window(
        WindowOptions{.label = "main", .url = launcher_url("/"), .title = "Attente", .visible = false});
    if (!built) return built.error();
    auto window = *built;
    // Reads the urgency hint of the window found by its title.
    auto urgent = [] { return gtk_window_get_urgency_hint(toplevel_titled("Attente")) != 0; };
    (void)window->request_attention(AttentionKind::Informational);
    // Read right after the informational request.
    result["informational"] = urgent();
    // After 2.5 s, a critical request followed by an informational one, then one more reading 2.5
    // s later. urgent and window are copied into the timers.
    app.start_timer(std::chrono::milliseconds(2500), [&, window, urgent] {
      result["informational_later"] = urgent();
      (void)window->request_attention(AttentionKind::Critical);
      (void)window->request_attention(AttentionKind::Informational);
      app.start_timer(std::chrono::milliseconds(2500), [&, urgent] {
        result["critical_later"] = urgent();
        report(result);
        app.exit(0);
      });
    });
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
