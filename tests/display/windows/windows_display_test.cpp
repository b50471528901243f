// The windows of the real application under a display. Each test runs one scenario of
// windows_scenario_runner in a process of its own, from a sandbox laid out like an installed
// program (bin/ beside share/qora-vantrel/), with its own configuration and data folders.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.hpp"
#include "../support/runner_sandbox.hpp"
#include "test_tls_server.hpp"
#include "scenario_results.hpp"

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;
using qora::scenario::Finished;
using qora::scenario::run_scenario;
using qora::scenario::single_result;

// Parallel scenarios must not meet on the session bus: each gets its own application id.
std::string unique_identifier() {
  // The id carries the pid and a per-process counter: the first call in process 1234 gives
  // "org.qora.vantrel.essai.p1234n1".
  return qora::display_testing::unique_identifier("org.qora.vantrel.essai");
}

// Makes missing parent folders first. An existing file is overwritten.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}


// Each test lays out a fresh sandbox in SetUp, and box's destructor removes it when the fixture is
// destroyed.
class WindowsDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // lay_out also points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME of this process at the
    // sandbox and unsets QORA_APP_URL. It fails only when the folder cannot be made.
    ASSERT_TRUE(box.lay_out(QORA_BINARY_DIR, "windows", WINDOWS_RUNNER));
  }

  // The local mode's home page in the sandbox's resources. Tests that do not call this run with no
  // standalone pages, as the launcher test does.
  void add_local_mode() {
    write(sandbox / "share" / "qora-vantrel" / "standalone" / "pages" / "home.html",
          "<!doctype html><title>Accueil</title>");
  }

  Finished run(const std::string& name) { return run_with(runner, name); }

  Finished run_with(const fs::path& program, const std::string& name) {
    // The runner gets the scenario name and a fresh application id as its arguments, and 90 s to
    // finish.
    return run_scenario({program.string(), name, unique_identifier()}, std::chrono::seconds(90));
  }

  qora::display_testing::RunnerSandbox box;
  // These references are bound to box's members, which is declared first. They read whatever paths
  // lay_out stored in SetUp.
  const fs::path& sandbox = box.root;
  const fs::path& runner = box.runner;
};

// The exit code is asserted before the result is parsed, so a failed run shows its stderr instead
// of a parse error.
TEST_F(WindowsDisplay, TheLauncherShowsItsEmbeddedPageAtOnceWithoutALocalMode) {
  const Finished finished = run("launcher");
  ASSERT_EQ(finished.exit_code, 0) << finished.err;
  const ojson result = single_result(finished);
  EXPECT_EQ(result["visible"], true);
  EXPECT_EQ(result["title"], "QORA Vantrel");
  EXPECT_EQ(result["page"]["href"], "qora-app://localhost/index.html");
  EXPECT_EQ(result["page"]["app"], true);
  // The launcher is no platform page: it gets no shell object.
  EXPECT_EQ(result["page"]["shell"], "undefined");
}

TEST_F(WindowsDisplay, ClosingTheLocalWindowWithNothingElseOpenEndsTheRunWithStatusZero) {
  add_local_mode();
  const Finished finished = run("local-close");
  const ojson result = single_result(finished);
  EXPECT_EQ(result["local_url"], "qora-local://localhost/dalvor/local/vantrel/");
  EXPECT_EQ(result["launcher_visible"], false);
  // The exit code is checked last, so the result's fields are reported even when the run ends with
  // another status.
  EXPECT_FALSE(result.contains("timeout"));
  EXPECT_EQ(finished.exit_code, 0) << finished.err;
}

// ---------------------------------------------------------------------------------------------
// "main" on an HTTPS server of the test authority compiled into a test build.
#ifdef TEST_AUTHORITY_DIR

const char* kPlatformPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Plateforme</title>
<script>
window.__seenAtStart = {
  type: typeof window.QORADesktopShell,
  frozen: Object.isFrozen(window.QORADesktopShell),
  shell: window.QORADesktopShell ? Object.assign({}, window.QORADesktopShell) : null,
  keys: window.QORADesktopShell ? Object.keys(window.QORADesktopShell) : []
};
if (window.top === window) {
  document.addEventListener('DOMContentLoaded', function () {
    var frame = document.createElement('iframe');
    frame.src = '/dalvor/cadre/';
    document.body.appendChild(frame);
  });
}
</script></head><body>
<nav class="qora-app__menu-panel"><a id="compte" href="/dalvor/compte/">Compte</a><a id="sortie" href="/logout/">Déconnexion</a></nav>
<a id="ailleurs" href="https://ailleurs.invalid/page">Ailleurs</a>
</body></html>)";

// Content-Length is the byte size of the body, so the multi-byte UTF-8 in kPlatformPage is counted
// correctly. "Connection: close" marks the end of each reply.
std::string http_page(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The server's certificate for "localhost" (the first in server.pem) and its key, made beside
// the test authority by tests/e2e/make-test-ca.sh.
qora::probe::testing::Identity server_identity(const fs::path& folder) {
  // Either pointer stays null when its file cannot be opened or parsed, and the test asserts on
  // both.
  qora::probe::testing::Identity identity;
  if (FILE* file = std::fopen((folder / "server.pem").c_str(), "r")) {
    identity.certificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
    std::fclose(file);
  }
  if (FILE* file = std::fopen((folder / "server.key").c_str(), "r")) {
    identity.key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::fclose(file);
  }
  return identity;
}

TEST_F(WindowsDisplay, MainOnATestServerKeepsItsPageAndGivesBackItsGeometry) {
  const auto identity = server_identity(TEST_AUTHORITY_DIR);
  ASSERT_TRUE(identity.certificate && identity.key)
      << "server.pem and server.key missing in " << TEST_AUTHORITY_DIR;
  // The test build's runner, beside the sandbox's own so that it finds the same resources.
  const fs::path test_runner = sandbox / "bin" / "windows_scenario_runner_test_build";
  // The same link-or-copy as lay_out uses: if the hard link fails, the binary is copied instead.
  std::error_code linked;
  fs::create_hard_link(TEST_BUILD_WINDOWS_RUNNER, test_runner, linked);
  if (linked) fs::copy_file(TEST_BUILD_WINDOWS_RUNNER, test_runner);
  qora::probe::testing::TlsServer server(identity, {.reply = http_page(kPlatformPage)});
  const std::string origin = "https://localhost:" + std::to_string(server.port());
  // QORA_APP_URL is set in this process's environment for the run and unset after it, because
  // later tests in the process expect it absent.
  setenv("QORA_APP_URL", (origin + "/").c_str(), 1);

  // The desktop's browser is a recorder of its own: what the shell opens externally lands in a
  // file instead of a browser window.
  const fs::path opened = sandbox / "opened.txt";
  const fs::path recorder = sandbox / "bin" / "recorder.sh";
  // The recorder appends its first argument as one line, so a single external open gives the URL
  // followed by "\n".
  write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  // owner_all makes the script executable by its owner.
  fs::permissions(recorder, fs::perms::owner_all);
  // This entry and mimeapps.list sit under the sandbox's data and config folders, which lay_out
  // made the XDG homes, so http and https links resolve to the recorder.
  write(sandbox / "data" / "applications" / "qora-enregistreur.desktop",
        "[Desktop Entry]\nType=Application\nName=Enregistreur\nNoDisplay=true\nExec=" +
            recorder.string() + " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
  write(sandbox / "config" / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/https=qora-enregistreur.desktop\n"
        "x-scheme-handler/http=qora-enregistreur.desktop\n");
  setenv("QORA_TEST_OPENED_FILE", opened.c_str(), 1);

  const Finished finished = run_with(test_runner, "main");
  unsetenv("QORA_APP_URL");
  ASSERT_EQ(finished.exit_code, 0) << finished.out << finished.err;
  const ojson result = single_result(finished);
  const std::string main_url = origin + "/dalvor/app/vantrel/?qora_app=dalvor";
  EXPECT_EQ(result["main_url"], main_url);

  const ojson& page = result["page"];
  EXPECT_EQ(page["seen"]["type"], "object");
  EXPECT_EQ(page["seen"]["frozen"], true);
  // ordered_json keeps array order, so the shell object's keys must come in exactly this order.
  EXPECT_EQ(page["seen"]["keys"], ojson::parse(R"(["version","os","settingsRoute"])"));
  EXPECT_EQ(page["seen"]["shell"], ojson::parse(R"({"version":"0.1.0","os":"linux",)"
                                                R"("settingsRoute":"/__qora_desktop_server_settings__"})"));
  EXPECT_EQ(page["still_frozen"], true);
  EXPECT_EQ(page["link"]["text"], "Connexion serveur\u2026");
  EXPECT_EQ(page["link"]["href"], "/__qora_desktop_server_settings__");
  EXPECT_EQ(page["link"]["in_panel"], true);
  // The injected link must come right before the logout link in the menu panel.
  EXPECT_EQ(page["link"]["next"], "sortie");
  // The count of injected links must be exactly 1, so the link is not added twice.
  EXPECT_EQ(page["links"], 1);
  // Frames get neither the object nor the link.
  EXPECT_EQ(page["frame"]["seen"]["type"], "undefined");
  EXPECT_EQ(page["frame"]["link"], false);

  EXPECT_EQ(result["opened_externally"], "https://ailleurs.invalid/page\n");
  // Clicking the outside link leaves the main window on its own page.
  EXPECT_EQ(result["main_url_after_click"], main_url);

  EXPECT_EQ(result["launcher_visible_after_close"], true);
  const ojson& settings = result["settings"];
  // The saved geometry must equal the size the main window had when it closed.
  EXPECT_EQ(settings["window"]["width"], result["main_size"][0]);
  EXPECT_EQ(settings["window"]["height"], result["main_size"][1]);
  EXPECT_EQ(settings["window"]["maximized"], false);
  EXPECT_GT(settings["servers"][0]["last_opened"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(settings["servers"][0]["url"], origin + "/");
}

#else

// The same test name, skipped, so this build lists the test and explains why it does not run.
TEST_F(WindowsDisplay, MainOnATestServerKeepsItsPageAndGivesBackItsGeometry) {
  GTEST_SKIP() << "no runner of a test build here: this build trusts no test authority "
                  "(QORA_TEST_TRUST_PEM) and builds no test copy of the program (the end-to-end "
                  "tests' copy, which needs node, openssl and the X11 library; sanitizer builds "
                  "have none)";
}

#endif

}  // namespace
