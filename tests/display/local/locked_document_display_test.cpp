// A real local page saves a shared document that is written in place while another program,
// writing it in place too, holds its lock: the page sends 40 saves of it at once, then a read of
// it, an "etat" and a save of another document. Those three are answered while the lock is still
// held: the saves waiting for the lock, or for their turn behind it, hold back no request of
// another kind or of another document. Once the lock goes, every save is answered, in order, and
// the document holds the last one. One GtkApplication runs per process, so this file holds a
// single test, which runs the application in a child process with mounts of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "files/files.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "util/file_descriptor.hpp"
#include "../../support/bounded_child.hpp"
#include "../../support/private_mounts.hpp"
#include "../support/local_page.hpp"

using namespace qora::platform;
using namespace qora::display_testing;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int kSaves = 40;

// Each save sends its own number, so that the document tells which one took effect last. The
// page tells the test once the read, the "etat" and the other save are answered; the test then
// lets the lock go.
std::string page() {
  return R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const status = (request) => request.then((r) => r.status, () => 'échec');
const post = (url, body) => status(fetch(url, { method: 'POST', body }));
(async () => {
  const query = new URLSearchParams(location.search);
  const saves = [];
  for (let i = 0; i < )HTML" +
         std::to_string(kSaves) + R"HTML(; i++) {
    saves.push(post('/__fichier__/ecrire?jeton=' + query.get('fichier'), String(i)));
  }
  const others = {
    lire: post('/__fichier__/lire?jeton=' + query.get('fichier')),
    etat: post('/__fichier__/etat?modifie=1'),
    autre: post('/__fichier__/ecrire?jeton=' + query.get('autre'), 'autre'),
  };
  for (const name of Object.keys(others)) others[name] = await others[name];
  await fetch('/__repondues__', { method: 'POST' });
  const report = { others, saves: await Promise.all(saves) };
  fetch('/__rapport__', { method: 'POST', body: JSON.stringify(report) });
})();
</script></body></html>)HTML";
}

}  // namespace

TEST(LockedDocumentDisplay, SavesWaitingForAnotherProgramsLockHoldBackNoOtherRequest) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";

  const StandaloneFolder folder;
  folder.add("pages/home.html", page());
  const fs::path shared = folder.work() / "partage.csv";
  const fs::path other = folder.work() / "autre.csv";
  write_file(shared, "avant");
  write_file(other, "avant");

  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
    // Bind-mounted over itself, the document cannot be replaced by a rename: it is written in
    // place, under the lock other programs writing it in place take.
    if (::mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("refused: bind mount: ") + std::strerror(errno);
    }
    // The other program's own open file, locked as it writes the document in place.
    qora::Descriptor other_program(::open(shared.c_str(), O_RDONLY | O_CLOEXEC));
    if (!other_program.valid() || ::flock(other_program.get(), LOCK_EX) != 0) {
      return std::string("lock: ") + std::strerror(errno);
    }

    auto files = std::make_shared<qora::files::Files>(folder.work() / "fichiers.json");
    const std::string token = qora::files::register_file(*files, shared);
    const std::string other_token = qora::files::register_file(*files, other);
    json result;
    bool timed_out = false;
    const auto on_report = [&](App& app, const std::string&, const std::string& body) {
      result["page"] = json::parse(body, nullptr, false);
      app.exit(0);
    };
    auto builder = qora::gtk::make_app_builder();
    builder->async_scheme("qora-local", [&, report = local_scheme_with_report(on_report)](
                                            App& app, SchemeRequest request,
                                            SchemeResponderPtr responder) {
      if (request.uri.find("/__repondues__") == std::string::npos) {
        report(app, std::move(request), std::move(responder));
        return;
      }
      result["answered_while_locked"] = other_program.valid();
      other_program = qora::Descriptor(-1);
      responder->respond(SchemeResponse{.status = 204});
    });
    builder->manage(files, "Files");
    builder->setup([&](App& app) {
      // The failure bound: a lock held on would keep the saves waiting until the test's end.
      app.start_timer(std::chrono::seconds(15), [&] { other_program = qora::Descriptor(-1); });
      return open_local_window(app, "?fichier=" + token + "&autre=" + other_token,
                               std::chrono::seconds(90), timed_out);
    });
    if (!builder->build(test_context("Essai verrou", "org.qora.essai.verrou")).ok()) {
      return "build failed";
    }
    result["code"] = builder->run([](App&, const RunEvent&) {});
    builder.reset();
    result["timed_out"] = timed_out;
    result["children_ended"] = wait_for_child_processes();
    result["document"] = read_file(shared);
    result["other_document"] = read_file(other);
    return result.dump();
  }, std::chrono::seconds(150), std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(answer.answered) << answer.failure;
  if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
  const json result = json::parse(answer.text, nullptr, false);
  ASSERT_TRUE(result.is_object()) << answer.text;

  EXPECT_EQ(result["code"], 0);
  EXPECT_EQ(result["timed_out"], false);
  EXPECT_EQ(result["children_ended"], true);
  const json& page = result["page"];
  EXPECT_EQ(page["others"], json({{"lire", 200}, {"etat", 200}, {"autre", 200}}));
  EXPECT_EQ(result["answered_while_locked"], true)
      << "the read, the \"etat\" and the other save were answered only once the lock went";
  EXPECT_EQ(result["other_document"], "autre");
  // The last save answered 200 is the one the document holds.
  int last_saved = -1;
  for (int i = 0; i < static_cast<int>(page["saves"].size()); ++i) {
    if (page["saves"][i] == 200) last_saved = i;
  }
  EXPECT_EQ(page["saves"], json(std::vector<int>(kSaves, 200)));
  EXPECT_EQ(result["document"], std::to_string(last_saved));
}
