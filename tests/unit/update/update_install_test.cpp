#include "update/update_install.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/files.hpp"
#include "support/fake_platform.hpp"
#include "update/delayed_update_check.hpp"
#include "update/install_prefix.hpp"
#include "update/pending.hpp"
#include "update_service.hpp"

namespace qora::update {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr const char* kNewPackage = "qora-vantrel-0.3.0-linux-x86_64.tar.gz";
const std::string kStarted =
    "call settings {\"payload\":{\"accept\":null,\"route\":\"/__qora_update__/install\",\"text\":"
    "\"T\u00e9l\u00e9chargement et v\u00e9rification en cours\u2026 L'application "
    "red\u00e9marrera toute seule.\",\"title\":\"Mise \u00e0 jour de QORA Vantrel\"}}";

// A running application whose launcher is focused, installed in a prefix of the test's own, with
// an update of version 0.3.0 offered by a local service.
class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(prefix / "bin/qora-vantrel", "old program");
    write_text(prefix / "share/qora-vantrel/standalone/pages/home.html", "old home");
    before = snapshot(prefix.path());
    app.states().manage(pending, "Pending");
    platform::WindowOptions options;
    options.label = "settings";
    options.url = "qora-app://localhost/index.html";
    (void)app.build_window(options);
    app.fake_window("settings")->focused = true;
  }

  void offer(const std::string& signature) {
    std::lock_guard lock(pending->mutex);
    pending->update = PendingUpdate{.version = "0.3.0",
                                    .current_version = "0.2.4",
                                    .url = origin(server->port()) + "/" + kNewPackage,
                                    .signature = signature};
  }

  void install() {
    app.take_log();
    install_update_task(app, test_config({server->port()}, prefix.path()));
  }

  // A local window whose page holds unsaved changes.
  std::shared_ptr<files::Files> with_modified_local_window() {
    auto files = std::make_shared<files::Files>(app.config / "fichiers.json");
    app.states().manage(files, "Files");
    platform::WindowOptions options;
    options.label = "local";
    options.url = "qora-local://localhost/";
    (void)app.build_window(options);
    files::set_window_modified(*files, "local", true);
    return files;
  }

  std::string program() const { return (prefix.path() / "bin/qora-vantrel").string(); }

  TempFolder prefix;
  std::map<std::string, std::string> before;
  fake::FakeApp app;
  std::shared_ptr<Pending> pending = std::make_shared<Pending>();
  const std::string package = make_tgz(release_entries("new"));
  std::unique_ptr<TlsServer> server = serve(http_answer(200, package, "application/gzip"));
};

TEST_F(UpdateInstall, WithoutAnOfferedUpdateNothingHappens) {
  app.take_log();
  start_update_install(app);
  app.drain();
  EXPECT_EQ(app.take_log(), std::vector<std::string>{});
  EXPECT_EQ(server->connections(), 0);
}

TEST_F(UpdateInstall, AnAcceptedUpdateIsInstalledAndTheApplicationRestartsIntoIt) {
  offer(service_keys().sign(package, kNewPackage));
  install();
  EXPECT_EQ(app.take_log(),
            (std::vector<std::string>{kStarted, "restart on exit " + program(), "exit 0"}));
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), program_bytes("new"));
  std::lock_guard lock(pending->mutex);
  EXPECT_FALSE(pending->update);
}

TEST_F(UpdateInstall, AFailedInstallIsShownAndTheUpdateDropped) {
  offer(service_keys().sign(package + "x", kNewPackage));
  install();
  const std::string failed =
      "call settings {\"payload\":{\"accept\":null,\"route\":\"/__qora_update__/install\",\"text\":"
      "\"La mise \u00e0 jour n'a pas pu \u00eatre install\u00e9e : la signature ne correspond pas "
      "au paquet t\u00e9l\u00e9charg\u00e9\\nL'application actuelle reste en place.\",\"title\":"
      "\"QORA Vantrel\"}}";
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{kStarted, failed}));
  EXPECT_EQ(snapshot(prefix.path()), before);
  // A second request finds nothing to install.
  install();
  EXPECT_EQ(app.take_log(), std::vector<std::string>{});
}

// When a move fails and so does putting back what the earlier ones replaced, the banner does not
// claim that the application in place is whole.
TEST_F(UpdateInstall, AnInstallThatCouldNotBeUndoneSaysTheInstallationNeedsRepair) {
  offer(service_keys().sign(package, kNewPackage));
  app.take_log();
  UpdaterConfig config = test_config({server->port()}, prefix.path());
  config.renames = std::make_shared<FailingTwice>();
  install_update_task(app, config);
  const std::string failed =
      "call settings {\"payload\":{\"accept\":null,\"route\":\"/__qora_update__/install\",\"text\":"
      "\"La mise \u00e0 jour n'a pas pu \u00eatre install\u00e9e : remplacement impossible : " +
      prefix.path().string() +
      "/bin/qora-vantrel (Input/output error)\\nL'installation doit \u00eatre r\u00e9par\u00e9e : "
      "red\u00e9marrez l'application ; si elle ne d\u00e9marre plus, "
      "r\u00e9installez-la.\",\"title\":\"QORA Vantrel\"}}";
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{kStarted, failed}));
  // The next start puts the old release back.
  settle_interrupted_installs(prefix.path());
  remove_install_leftovers(prefix.path());
  EXPECT_EQ(snapshot(prefix.path()), before);
}

TEST_F(UpdateInstall, UnsavedDocumentsAreAskedToCloseBeforeTheRestart) {
  auto files = with_modified_local_window();
  offer(service_keys().sign(package, kNewPackage));
  install();
  auto log = app.take_log();
  EXPECT_EQ(log.front(), kStarted);
  EXPECT_NE(std::find(log.begin(), log.end(), "eval local " + std::string(files::kCloseRequestScript)),
            log.end());
  EXPECT_FALSE(app.exit_code);
  EXPECT_EQ(app.restart_program, prefix.path() / "bin/qora-vantrel");

  // The page answers "fermer": the quit goes on and ends in the restart.
  app.advance(500ms);
  files::set_window_modified(*files, "local", false);
  files::request_quit(app);
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(app.restart_program, prefix.path() / "bin/qora-vantrel");
}

TEST_F(UpdateInstall, KeepingADocumentOpenLeavesTheRestartForTheNextStart) {
  auto files = with_modified_local_window();
  offer(service_keys().sign(package, kNewPackage));
  install();
  app.advance(1500ms);
  EXPECT_EQ(app.restart_program, prefix.path() / "bin/qora-vantrel");  // the page has not answered

  // The page answers "annuler".
  files->quit_pending.store(false);
  app.take_log();
  app.advance(500ms);
  EXPECT_EQ(app.restart_program, prefix.path() / "bin/qora-vantrel");
  app.advance(500ms);
  // The banner of the install said the application would restart by itself; it says what happens
  // instead, once the page kept its document open.
  const std::string next_start =
      "call settings {\"payload\":{\"accept\":null,\"route\":\"/__qora_update__/install\",\"text\":"
      "\"La version 0.3.0 est install\u00e9e. Elle d\u00e9marrera la prochaine fois que vous "
      "ouvrirez l'application.\",\"title\":\"Mise \u00e0 jour de QORA Vantrel\"}}";
  EXPECT_EQ(app.take_log(),
            (std::vector<std::string>{"timer 500ms", "no restart on exit", next_start}));
  EXPECT_FALSE(app.exit_code);
  // The new release is installed and starts next time.
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), program_bytes("new"));
}

// An install replaces the running program's file: from then on the process's own path names a
// deleted file. The install of a later offer, in the same run, goes to the prefix found at start.
TEST(UpdateInstallPrefix, AnInstallGoesToThePrefixFoundAtStart) {
  TempFolder prefix;
  write_text(prefix / "bin/qora-vantrel", "old program");
  fake::FakeApp app;
  auto pending = std::make_shared<Pending>(prefix.path());
  app.states().manage(pending, "Pending");
  auto server = serve(http_answer(200, "paquet", "application/gzip"));
  pending->update = PendingUpdate{
      .version = "0.3.0",
      .current_version = "0.2.4",
      .url = "https://127.0.0.1:" + std::to_string(server->port()) + "/" + kNewPackage,
      .signature = "signature"};
  start_update_install(app);
  app.drain();
  // The download was tried, so the prefix was known (the compiled settings trust no test
  // authority: the install ends there).
  EXPECT_EQ(server->connections(), 1);
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), "old program");
}

// What an install cut short leaves in the prefix goes soon after the next start, on a task;
// nothing else does, however much it looks like it.
TEST(UpdateLeftovers, AreRemovedInTheBackgroundSoonAfterStart) {
  TempFolder prefix;
  write_text(prefix / "bin/qora-vantrel", "program");
  const std::vector<std::string> leftovers{".qora-vantrel-update-AbC123", ".qora-vantrel-update-x9Y8z7"};
  write_text(prefix / leftovers[0] / "share/qora-vantrel/old.html", "old resources");
  std::filesystem::create_directory(prefix / leftovers[1]);
  TempFolder outside;
  write_text(outside / "kept.txt", "not the updater's");
  const std::vector<std::string> others{".qora-vantrel-update-x", ".qora-vantrel-update-AbC1234",
                                        ".qora-vantrel-update-AbC12-", "qora-vantrel-update-AbC123",
                                        ".qora-vantrel-update-Zz9999", ".qora-vantrel-update-Ln0000"};
  for (const auto& name : {others[0], others[1], others[2], others[3]}) {
    write_text(prefix / name / "x", "x");
  }
  write_text(prefix / others[4], "a file");
  std::filesystem::create_directory_symlink(outside.path(), prefix / others[5]);

  fake::FakeApp app;
  app.states().manage(std::make_shared<Pending>(prefix.path()), "Pending");
  delayed_update_check(app);
  for (const auto& name : leftovers) EXPECT_TRUE(std::filesystem::exists(prefix / name)) << name;
  app.drain();
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(prefix / name)) << name;
  for (const auto& name : others) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(prefix / name))) << name;
  }
  EXPECT_EQ(read_text(outside / "kept.txt"), "not the updater's");
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), "program");
}

}  // namespace
}  // namespace qora::update
