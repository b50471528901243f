/*
 * Tests Updater and download_and_install against local HTTPS servers. The check half asks a
 * templated endpoint, reads the service's JSON offer, and turns every other answer into a French
 * error text. The install half downloads a package, verifies its minisign signature and unpacks it
 * into a temporary prefix. check_against makes a fresh server and updater for each answer. The
 * UpdaterInstall fixture lays out an old release and snapshots it, so each refused install can be
 * shown to leave the prefix byte for byte as it was. Redirects, size and time limits, cancelling,
 * locking and refused prefixes are covered too.
 */
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "lib/config.hpp"
#include "update/install_prefix.hpp"
#include "update/minisign.hpp"
#include "update/package_archive.hpp"
#include "support/bounded_child.hpp"
#include "support/without_permission_override.hpp"
#include "update_service.hpp"

namespace qora::update {
namespace {

using namespace testing;

// The updater fills the placeholders; with test_config they become "linux", "x86_64" and "0.2.4".
constexpr const char* kEndpoint = "/api/v1/apps/updates/vantrel/{{target}}/{{arch}}/{{current_version}}/";
constexpr const char* kNewPackage = "qora-vantrel-0.3.0-linux-x86_64.tar.gz";

// One server per answer, alive until check() has returned. A failed create is returned as the
// error, so callers see create and check errors alike.
Result<std::optional<PendingUpdate>> check_against(const std::string& answer) {
  auto server = serve(answer);
  auto updater = Updater::create(origin(server->port()) + kEndpoint, test_config({server->port()}));
  if (!updater) return updater.error();
  return updater->check();
}

TEST(UpdaterCheck, AsksTheEndpointOfThisTargetArchitectureAndVersion) {
  auto server = serve(http_answer(204, ""));
  auto updater = Updater::create(origin(server->port()) + kEndpoint, test_config({server->port()}));
  ASSERT_TRUE(updater.ok());
  // check_url is the filled template, and check() must send exactly one GET to that path.
  EXPECT_EQ(updater->check_url(),
            origin(server->port()) + "/api/v1/apps/updates/vantrel/linux/x86_64/0.2.4/");
  ASSERT_TRUE(updater->check().ok());
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(server->requests()[0].starts_with(
      "GET /api/v1/apps/updates/vantrel/linux/x86_64/0.2.4/ HTTP/1.1\r\n"));
}

// The running version is 0.2.4. A prerelease ranks below its release, so 0.2.4-rc.1 is not newer,
// while 0.2.5-rc.1 is.
TEST(UpdaterCheck, OnlyAStrictlyNewerVersionIsAnUpdate) {
  const std::string signature = service_keys().sign("bytes", kNewPackage);
  struct Case {
    std::string version;
    bool update;
  };
  for (const Case& c : {Case{"0.3.0", true}, Case{"0.2.5", true}, Case{"0.2.4", false},
                        Case{"0.2.3", false}, Case{"0.2.4-rc.1", false}, Case{"0.2.5-rc.1", true}}) {
    auto found = check_against(
        http_answer(200, offer_json(c.version, "https://dl.example/p.tar.gz", signature)));
    ASSERT_TRUE(found.ok()) << c.version << ": " << found.error_text();
    EXPECT_EQ(found->has_value(), c.update) << c.version;
  }
  // 204 means nothing newer; it is a success with no update, not an error.
  auto none = check_against(http_answer(204, ""));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST(UpdaterCheck, AnUpdateCarriesWhatTheInstallNeeds) {
  const std::string signature = service_keys().sign("bytes", kNewPackage);
  auto found = check_against(http_answer(
      200, offer_json("0.3.0", "https://dl.example/p.tar.gz", signature, R"("  Corrections \n")")));
  ASSERT_TRUE(found.ok() && found->has_value());
  const PendingUpdate& update = **found;
  EXPECT_EQ(update.version, "0.3.0");
  EXPECT_EQ(update.current_version, "0.2.4");
  // The notes are kept exactly as sent; trimming happens only when the banner text is made.
  EXPECT_EQ(update.notes, "  Corrections \n");
  EXPECT_EQ(update.url, "https://dl.example/p.tar.gz");
  EXPECT_EQ(update.signature, signature);
}

// Any status other than 200 or 204, 302 included, names its status. Broken JSON or a non-object
// names "JSON". Missing fields are listed in the order version, url, signature, and a bad value
// names its field.
TEST(UpdaterCheck, AnythingElseIsAnErrorWithAFrenchText) {
  const std::string signature = service_keys().sign("bytes", kNewPackage);
  const std::string illegible = "r\u00e9ponse illisible du serveur des mises \u00e0 jour";
  struct Case {
    std::string answer;
    std::string error;
  };
  const Case cases[] = {
      {http_answer(500, "oops"), "r\u00e9ponse inattendue du serveur (HTTP 500)"},
      {http_answer(404, ""), "r\u00e9ponse inattendue du serveur (HTTP 404)"},
      {http_answer(302, ""), "r\u00e9ponse inattendue du serveur (HTTP 302)"},
      {http_answer(200, "{\"version\":"), illegible + " (JSON)"},
      {http_answer(200, "[]"), illegible + " (JSON)"},
      {http_answer(200, R"({"version":"0.3.0","url":"https://x.example/p"})"),
       illegible + " (version, url, signature)"},
      {http_answer(200, offer_json("latest", "https://x.example/p", signature)), illegible + " (version)"},
      {http_answer(200, offer_json("0.3.0", "http://x.example/p", signature)), illegible + " (url)"},
      {http_answer(200, offer_json("0.3.0", "https://x.example/p", signature, "42")), illegible + " (notes)"},
      {http_answer(200, R"({"version":"0.3.0","url":"https://x.example/p","signature":"!!"})"),
       illegible + " (signature)"},
  };
  for (const auto& c : cases) {
    auto found = check_against(c.answer);
    // A case that wrongly succeeds prints "(no error)" instead of failing on an empty text.
    EXPECT_EQ(found.ok() ? "(no error)" : found.error_text(), c.error) << c.answer;
  }
}

TEST(UpdaterCheck, AServiceThatCannotBeReachedIsAnError) {
  probe::testing::RefusingPort refusing;
  auto updater =
      Updater::create(origin(refusing.port()) + kEndpoint, test_config({refusing.port()}));
  ASSERT_TRUE(updater.ok());
  auto found = updater->check();
  ASSERT_FALSE(found.ok());
  EXPECT_TRUE(found.error_text().starts_with(
      "la connexion s\u00e9curis\u00e9e n\u2019a pas pu \u00eatre \u00e9tablie"))
      << found.error_text();

  // A server whose certificate no compiled authority signed.
  auto server = serve(http_answer(204, ""));
  UpdaterConfig untrusting = test_config({server->port()});
  // An empty PEM leaves no trusted authority, so create succeeds but the handshake with the test
  // server cannot.
  untrusting.transport.trust = probe::TrustStore::from_pem("");
  auto refused = Updater::create(origin(server->port()) + kEndpoint, untrusting)->check();
  EXPECT_FALSE(refused.ok());
}

TEST(UpdaterCheck, TheUpdaterIsNotMadeWithoutAKeyOrAnHttpsEndpoint) {
  UpdaterConfig keyless = test_config({});
  keyless.public_key = "nonsense";
  // A key that cannot be read gives exactly kKeyUnreadable. A plain http endpoint gives
  // kEndpointRefused followed by more text, hence starts_with.
  EXPECT_EQ(Updater::create("https://x.example/u/", keyless).error_text(), kKeyUnreadable);
  EXPECT_TRUE(Updater::create("http://x.example/u/", test_config({}))
                  .error_text()
                  .starts_with(kEndpointRefused));
}

TEST(UpdaterPackage, TheReleasePackageIsNamedAsTheUpdaterExpectsIt) {
  // Ties the compiled version and the package name the updater builds to the values the build
  // defines.
  EXPECT_EQ(std::string(lib::kAppVersion), QORA_PROJECT_VERSION);
  EXPECT_EQ(package_file_name(lib::kAppVersion, "linux", machine_architecture()),
            std::string(QORA_PACKAGE_FILE_NAME) + ".tar.gz");
}

// ---------------------------------------------------------------------------------------------
// Download and install

class UpdaterInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(prefix / "bin/qora-vantrel", "old program");
    write_text(prefix / "share/qora-vantrel/standalone/pages/home.html", "old home");
    write_text(prefix / "share/applications/org.qora.vantrel.desktop.desktop", "old entry");
    // The baseline every refused install is compared against.
    before = snapshot(prefix.path());
  }

  // Serves `package` and installs the offer of version `version` with `signature`.
  Status install(const std::string& package, const std::string& signature,
                 const std::string& version = "0.3.0", int status = 200) {
    auto server = serve(http_answer(status, package, "application/gzip"));
    const PendingUpdate update{.version = version,
                               .current_version = "0.2.4",
                               .url = origin(server->port()) + "/releases/" + kNewPackage,
                               .signature = signature};
    // The prefix is given explicitly so the install replaces the temporary release.
    return download_and_install(update, test_config({server->port()}, prefix.path()));
  }

  TempFolder prefix;
  std::map<std::string, std::string> before;
  const std::string package = make_tgz(release_entries("new"));
};

TEST_F(UpdaterInstall, ASignedPackageReplacesTheApplication) {
  ASSERT_TRUE(install(package, service_keys().sign(package, kNewPackage)).ok());
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), program_bytes("new"));
  EXPECT_EQ(read_text(prefix / "share/qora-vantrel/standalone/pages/home.html"), "<p>new</p>");
  EXPECT_EQ(read_text(prefix / "share/applications/org.qora.vantrel.desktop.desktop"),
            "[Desktop Entry]\n#new");
  // No folder of the unpacking is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(prefix.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(UpdaterInstall, ALegacySignatureIsAcceptedToo) {
  // The legacy flag makes minisign sign with its older signature format.
  ASSERT_TRUE(install(package, service_keys().sign(package, kNewPackage, /*legacy=*/true)).ok());
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), program_bytes("new"));
}

TEST_F(UpdaterInstall, APackageOverTheSizeLimitIsNotKept) {
  auto server = serve(http_answer(200, package, "application/gzip"));
  UpdaterConfig config = test_config({server->port()}, prefix.path());
  // One byte under the package's size is enough to refuse it, with the prefix untouched.
  config.package_limits.max_bytes = package.size() - 1;
  const PendingUpdate update{.version = "0.3.0", .url = origin(server->port()) + "/p.tar.gz",
                             .signature = service_keys().sign(package, kNewPackage)};
  EXPECT_EQ(download_and_install(update, config).error_text(), "r\u00e9ponse trop volumineuse");
  EXPECT_EQ(snapshot(prefix.path()), before);
}

TEST_F(UpdaterInstall, ARefusedPackageLeavesThePrefixByteForByte) {
  MinisignKeys other;
  const std::string signature = service_keys().sign(package, kNewPackage);
  const std::string escaping = [] {
    auto entries = release_entries("new");
    entries.push_back({"../escaped", "x"});
    return make_tgz(entries);
  }();
  const std::string absolute = [] {
    auto entries = release_entries("new");
    entries.push_back({"/tmp/qora-absolute", "x"});
    return make_tgz(entries);
  }();
  struct Case {
    std::string name;
    std::string package;
    std::string signature;
    std::string error;
  };
  // An altered or cut package fails the signature, and a key of its own is told apart. A valid
  // signature under another file name is refused with the expected name appended. A signed package
  // still may not write outside the prefix, whether through "../" or an absolute path.
  const Case cases[] = {
      {"altered", package + "x", signature, std::string(kBadSignature)},
      {"truncated", package.substr(0, package.size() / 2), signature, std::string(kBadSignature)},
      {"other key", package, other.sign(package, kNewPackage), std::string(kOtherKey)},
      {"older package replayed", package,
       service_keys().sign(package, "qora-vantrel-0.2.3-linux-x86_64.tar.gz"),
       std::string(kOtherPackage) + kNewPackage},
      {"signed ../", escaping, service_keys().sign(escaping, kNewPackage),
       "le paquet contient un chemin interdit : ../escaped"},
      {"signed absolute path", absolute, service_keys().sign(absolute, kNewPackage),
       "le paquet contient un chemin interdit : /tmp/qora-absolute"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install(c.package, c.signature).error_text(), c.error) << c.name;
    EXPECT_EQ(snapshot(prefix.path()), before) << c.name;
  }
  // Neither escaping entry was written anywhere, not even after being refused.
  EXPECT_FALSE(std::filesystem::exists("/tmp/qora-absolute"));
  EXPECT_FALSE(std::filesystem::exists(prefix.path().parent_path() / "escaped"));

  EXPECT_EQ(install(package, signature, "0.3.0", 404).error_text(),
            "t\u00e9l\u00e9chargement refus\u00e9 (HTTP 404)");
  EXPECT_EQ(snapshot(prefix.path()), before);
}

// The signature vouches for the bytes wherever they come from: a package behind a few redirects
// to https addresses installs, one sent to an http address is not even asked for.
TEST_F(UpdaterInstall, APackageBehindARedirectInstallsWhenItStaysOnHttps) {
  const std::string signature = service_keys().sign(package, kNewPackage);
  struct Case {
    std::string name;
    std::string scheme;
    std::string error;
  };
  // The http case comes first, so the read after the loop shows what the https case installed.
  const std::vector<Case> cases{
      {"to http", "http", "redirection refus\u00e9e : seule une adresse https est accept\u00e9e"},
      {"to https", "https", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = serve(http_answer(200, package, "application/gzip"));
    const std::string moved = c.scheme + "://" + std::string(kTestHost) + ":" +
                              std::to_string(target->port()) + "/releases/" + kNewPackage;
    auto redirect = serve("HTTP/1.1 302 Found\r\nLocation: " + moved +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const PendingUpdate update{
        .version = "0.3.0", .url = origin(redirect->port()) + "/p.tar.gz", .signature = signature};
    const Status installed = download_and_install(
        update, test_config({redirect->port(), target->port()}, prefix.path()));
    EXPECT_EQ(installed.ok() ? "" : installed.error_text(), c.error);
    // A refused redirect must not even connect to its target.
    EXPECT_EQ(target->connections(), c.error.empty() ? 1 : 0);
    if (!c.error.empty()) {
      EXPECT_EQ(snapshot(prefix.path()), before);
    }
  }
  EXPECT_EQ(read_text(prefix / "bin/qora-vantrel"), program_bytes("new"));
}

// A server that stops sending (or trickles) keeps a download going for as long as it likes; the
// package's deadline ends it, and quitting the application ends it at once.
TEST_F(UpdaterInstall, AStalledDownloadEndsAtItsDeadlineOrWhenTheUserQuits) {
  // The head announces the whole package but only 100 bytes follow, and the connection is held
  // open, so the download stalls.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\nContent-Length: " +
                           std::to_string(package.size()) + "\r\n\r\n";
  auto started = std::chrono::steady_clock::now();
  struct Case {
    std::string name;
    std::chrono::milliseconds deadline_base;
    Cancelled cancelled;
    std::string_view error;
  };
  // "deadline" ends through the 300 ms deadline base with no cancelling. "quit" has a ten-minute
  // deadline and ends because the predicate turns true 300 ms after `started`.
  const std::vector<Case> cases{
      {"deadline", std::chrono::milliseconds(300), {}, kDownloadTooLong},
      {"quit", std::chrono::minutes(10),
       [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(300); },
       kUpdateAbandoned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsServer stalled(host_identity(),
                      Script{.reply = head + package.substr(0, 100), .hold_open = true});
    UpdaterConfig config = test_config({stalled.port()}, prefix.path());
    config.package_limits.deadline_base = c.deadline_base;
    config.package_limits.lowest_average_speed = 1L << 30;
    const PendingUpdate update{.version = "0.3.0",
                               .url = origin(stalled.port()) + "/p.tar.gz",
                               .signature = service_keys().sign(package, kNewPackage)};
    // `started` is read by reference inside the quit predicate, so it is reset before each
    // download.
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(download_and_install(update, config, c.cancelled).error_text(), c.error);
    // Either way the download must end well within four seconds, not at the server's pace.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(snapshot(prefix.path()), before);
  }
}

// The lock keeps the removal of leftovers, by another start, away from the folder an install
// uses: without it, nothing is installed.
TEST_F(UpdaterInstall, NothingIsInstalledWhenThePrefixCannotBeLocked) {
  // A prefix its owner may write and enter but not read cannot be opened to be locked.
  namespace fs = std::filesystem;
  const auto mode = fs::status(prefix.path()).permissions();
  // Write and search but no read: per the comment above, the prefix can then not be opened for
  // locking.
  fs::permissions(prefix.path(), fs::perms::owner_write | fs::perms::owner_exec);
  const std::string signature = service_keys().sign(package, kNewPackage);
  // If the process cannot give up its permission override, the test is skipped rather than failed.
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::give_up_permission_override()) return "refused: " + *refused;
    const Status installed = install(package, signature);
    return installed ? "installed" : installed.error_text();
  });
  // Permissions are restored before any assertion, so the prefix is readable again whatever
  // follows.
  fs::permissions(prefix.path(), mode);
  ASSERT_TRUE(answer.answered) << answer.failure;
  if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
  // The error is kNotLocked, then the prefix path, then ")".
  EXPECT_EQ(answer.text, std::string(kNotLocked) + prefix.path().string() + ")");
  EXPECT_EQ(snapshot(prefix.path()), before);
}

TEST_F(UpdaterInstall, NothingIsFetchedForAPrefixThatCannotBeUpdated) {
  auto server = serve(http_answer(200, package, "application/gzip"));
  const PendingUpdate update{.version = "0.3.0", .url = origin(server->port()) + "/p.tar.gz",
                             .signature = service_keys().sign(package, kNewPackage)};
  // A prefix of /usr is refused as kSystemPackage. Without a prefix the install fails as well.
  // Neither reaches the server, which saw no connection.
  EXPECT_EQ(download_and_install(update, test_config({server->port()}, "/usr")).error_text(),
            kSystemPackage);
  EXPECT_FALSE(download_and_install(update, test_config({server->port()})).ok());
  EXPECT_EQ(server->connections(), 0);
}

}  // namespace
}  // namespace qora::update
