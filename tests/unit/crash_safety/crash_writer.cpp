// Saves over and over until killed, printing "saved <n>" once save n has been acknowledged:
//   crash_writer document <config folder> <document> <first n> [count]
//     saves document versions through the file service ("ecrire" with the document's token),
//     after a read of the document ("lire") as a page does when it opens;
//   crash_writer settings <config folder> <first n> [count]
//     saves settings versions with the settings' own save, after loading them as a start does.
// Without a count it never stops. Any refused read or save ends it with status 1.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "saved_versions.hpp"
#include "shell/settings.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace qora;

int fail(const std::string& what) {
  std::fprintf(stderr, "crash_writer: %s\n", what.c_str());
  return 1;
}

platform::SchemeResponse send(fake::FakeApp& app, const std::string& target, std::string body) {
  platform::SchemeRequest request{.method = "POST",
                                  .uri = "qora-local://localhost" + target,
                                  .body = platform::body_from_bytes(std::move(body)),
                                  .webview_label = "local",
                                  .webview_url = "qora-local://localhost/dalvor/local/vantrel/"};
  return files::serve_file_request(app, request);
}

int save_documents(const std::filesystem::path& config, const std::filesystem::path& document,
                   unsigned first, unsigned count) {
  fake::FakeApp app;
  auto registry = files::load_files(config / "fichiers.json");
  app.states().manage(registry, "Files");
  const std::string token = files::register_file(*registry, document);
  if (token.empty()) return fail("document not registered");
  if (const auto read = send(app, "/__fichier__/lire?jeton=" + token, ""); read.status != 200) {
    return fail("read refused: " + std::to_string(read.status) + " " + read.body);
  }
  for (unsigned n = first; n - first < count; ++n) {
    const auto written = send(app, "/__fichier__/ecrire?jeton=" + token, crash::document_version(n));
    if (written.status != 200) {
      return fail("save refused: " + std::to_string(written.status) + " " + written.body);
    }
    std::printf("saved %u\n", n);
    std::fflush(stdout);
  }
  return 0;
}

int save_settings(const std::filesystem::path& config, unsigned first, unsigned count) {
  (void)shell::load_settings(config);
  for (unsigned n = first; n - first < count; ++n) {
    if (!shell::save_settings(config, crash::settings_version(n))) return fail("settings not saved");
    std::printf("saved %u\n", n);
    std::fflush(stdout);
  }
  return 0;
}

unsigned number(const char* text) { return static_cast<unsigned>(std::strtoul(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const unsigned forever = std::numeric_limits<unsigned>::max();
  if (mode == "document" && (argc == 5 || argc == 6)) {
    return save_documents(argv[2], argv[3], number(argv[4]), argc == 6 ? number(argv[5]) : forever);
  }
  if (mode == "settings" && (argc == 4 || argc == 5)) {
    return save_settings(argv[2], number(argv[3]), argc == 5 ? number(argv[4]) : forever);
  }
  return fail("usage: crash_writer document <config> <document> <first> [count] | "
              "settings <config> <first> [count]");
}
