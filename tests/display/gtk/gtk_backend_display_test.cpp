// The GTK backend, end to end: each test runs one scenario of scenario_runner in its own process
// under the current display and session bus, and checks what it printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.hpp"
#include "scenario_results.hpp"

namespace qora::scenario {
namespace {

using ojson = nlohmann::ordered_json;

// Scenarios of parallel tests must not meet on the session bus: each gets its own identifier.
std::string unique_identifier() {
  static std::atomic<int> counter{0};
  return "org.qora.essai.p" + std::to_string(getpid()) + "n" + std::to_string(++counter);
}

std::vector<std::string> scenario(const std::string& name, const std::string& identifier,
                                  std::vector<std::string> extra = {}) {
  std::vector<std::string> args{SCENARIO_RUNNER, name, identifier};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}


// GLib prints "(gtk_scenario_runner:PID): Domain-WARNING **" for warnings and criticals of the
// scenario's own process, whose name becomes its application's identifier once that runs
// ("(org.qora.essai.p1n2:PID)"); the web engine's helper processes carry other names.
bool quiet(const Finished& finished) {
  return finished.err.find("(gtk_scenario_runner:") == std::string::npos &&
         finished.err.find("(org.qora.essai.") == std::string::npos;
}

class GtkBackendDisplay : public ::testing::Test {
 protected:
  // The scenarios keep their settings, website data and caches in a folder of the test's own,
  // removed when it ends: run_scenario returns once the web engine's processes are gone too.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    std::string pattern = (std::filesystem::temp_directory_path() / "qora-gtk-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;

  // Runs a scenario that must end by itself with status 0, quietly, and gives its one result.
  ojson run_clean(const std::string& name, const std::string& identifier = unique_identifier()) {
    const auto finished = run_scenario(scenario(name, identifier));
    EXPECT_EQ(finished.exit_code, 0) << "stdout:\n" << finished.out << "\nstderr:\n" << finished.err;
    EXPECT_TRUE(quiet(finished)) << finished.err;
    return single_result(finished);
  }
};

TEST_F(GtkBackendDisplay, LauncherPageLoadsUnderItsPolicyInAWindowTitledAsAsked) {
  const std::string identifier = unique_identifier();
  const auto result = run_clean("page", identifier);
  EXPECT_EQ(result["titled_window_found"], true);
  EXPECT_EQ(result["icon"], ojson::parse("[32,32]"));
  // Docks group windows under the desktop entry whose file name is the identifier.
  EXPECT_EQ(result["wm_class"], (ojson{identifier, identifier}));
  EXPECT_EQ(result["caller"], ojson::parse(R"({"label":"lanceur","url":"qora-test-app://localhost/index.html"})"));
  EXPECT_EQ(result["window_url"], "qora-test-app://localhost/index.html");
  EXPECT_EQ(result["visible"], true);
  EXPECT_EQ(result["loads"], ojson::parse(R"(["started","finished"])"));
  // The answer's Content-Security-Policy is enforced: the inline script did not run.
  EXPECT_EQ(result["page"]["inline_ran"], false);
  EXPECT_EQ(result["page"]["frozen"], true);
  EXPECT_EQ(result["page"]["writable"], false);
  EXPECT_EQ(result["page"]["configurable"], false);
  EXPECT_EQ(result["page"]["missing_asset_status"], 404);
  const double scale = result["scale_factor"];
  EXPECT_EQ(result["inner_size"][0].get<double>(), 640 * scale);
  EXPECT_EQ(result["inner_size"][1].get<double>(), 480 * scale);
}

TEST_F(GtkBackendDisplay, BridgeKnowsItsCallerAndAnswersOnceWithKeyOrderKept) {
  const auto result = run_clean("bridge");
  const auto& page = result["page"];
  EXPECT_EQ(page["nested_text"], R"({"z":1,"a":{"y":[3,{"k":2,"b":1}],"c":null},"m":"é"})");
  EXPECT_EQ(page["whoami"], ojson::parse(R"({"label":"pont","url":"qora-test-app://localhost/bridge.html"})"));
  EXPECT_EQ(page["args_seen"], ojson::parse(R"({"a":{"c":[3],"d":2},"b":1})"));
  EXPECT_EQ(page["no_args"], ojson::object());
  EXPECT_EQ(page["from_worker"], ojson::parse(R"({"resolved":{"answered":"ailleurs"}})"));
  EXPECT_EQ(page["twice"], ojson::parse(R"({"resolved":1})"));
  EXPECT_EQ(page["still_works"]["resolved"]["label"], "pont");
}

TEST_F(GtkBackendDisplay, FunctionsCalledInAPageGetTheirArgumentsAsValuesNeverAsScript) {
  const auto result = run_clean("call");
  EXPECT_EQ(result["bad_name"], false);
  EXPECT_EQ(result["not_object"], false);
  EXPECT_EQ(result["called"], true);
  // The command bridge hands the page's object over with its keys sorted.
  EXPECT_EQ(nlohmann::json::parse(result["seen"].dump()),
            nlohmann::json::parse(R"({"payload_type":"object",)"
                                         R"("text":"\"); window.injected = true; (\"</script><b>gras</b>",)"
                                         R"("list":[1,null,"été",{"k":false}],"count":7,"injected":false})"));
}

TEST_F(GtkBackendDisplay, BridgeRejectsWithThePlainText) {
  const auto result = run_clean("bridge");
  const auto& page = result["page"];
  const struct {
    const char* call;
    const char* text;
  } rejected[] = {
      {"failure", "Échec prévu."},
      {"dropped", "La commande n’a pas abouti."},
      {"not_json", "La commande n’a pas abouti."},
      {"array_args", "Commande invalide."},
      {"number_args", "Commande invalide."},
      {"null_args", "Commande invalide."},
      {"number_command", "Commande invalide."},
  };
  for (const auto& [call, text] : rejected) {
    EXPECT_EQ(page[call], (ojson{{"rejected", text}})) << call;
  }
  // Messages posted around the shim carry no key: they get the envelope, refused as from another
  // caller.
  EXPECT_EQ(page["no_command"], ojson::parse(R"({"err":"Commande réservée aux réglages locaux."})"));
  EXPECT_EQ(page["not_object"], ojson::parse(R"({"err":"Commande réservée aux réglages locaux."})"));
}

TEST_F(GtkBackendDisplay, CallerUrlIsTheCommittedPageNotTheOneLoading) {
  const auto result = run_clean("bridge");
  EXPECT_EQ(result["during"]["view_uri"], "qora-essai://localhost/slow.html");
  EXPECT_EQ(result["during"]["caller_url"], "qora-test-app://localhost/bridge.html");
  EXPECT_EQ(result["during"]["window_url"], "qora-test-app://localhost/bridge.html");
  EXPECT_EQ(result["after"]["caller_url"], "qora-essai://localhost/slow.html");
  EXPECT_EQ(result["after"]["window_url"], "qora-essai://localhost/slow.html");
}

std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST_F(GtkBackendDisplay, SchemeAnswersLaterFromAnotherThreadAndDroppedResponderGives500) {
  const auto result = run_clean("scheme");
  const auto& page = result["page"];
  EXPECT_EQ(page["later"], ojson::parse(R"({"status":201,"header":"oui","text":"plus tard"})"));
  EXPECT_EQ(page["dropped_status"], 500);
}

// The scheme's routes live as long as the web engine, which outlives the application: a request
// that reaches one once the application has ended is refused at once, without its handler.
TEST_F(GtkBackendDisplay, SchemeRequestsAfterTheApplicationEndedNeverReachItsHandler) {
  const auto result = run_clean("scheme-after-end");
  EXPECT_EQ(result["children_ended"], true);
  EXPECT_GE(result["answered_while_running"], 1);
  EXPECT_EQ(result["handled_after_end"], 0);
  EXPECT_GT(result["refused_after_end"], 0) << "requests reached the scheme after the end";
}

TEST_F(GtkBackendDisplay, SchemeRequestBodiesReachTheHandlerWithoutCrashing) {
  const auto result = run_clean("scheme");
  const auto& page = result["page"];
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  const struct {
    const char* call;
    std::string hex;
    const char* content_type;
  } bodies[] = {
      {"string_post", hex_of("du texte é"), "text/plain;charset=UTF-8"},
      {"buffer_post", hex_of(all_bytes), ""},
      {"blob_post", hex_of("contenu du blob"), "text/plain"},
      {"request_post", hex_of("par requête"), ""},
      {"xhr_post", hex_of("par xhr"), "text/plain"},
      {"frame_post", hex_of("depuis le cadre"), "text/plain"},
  };
  for (const auto& [call, hex, content_type] : bodies) {
    EXPECT_EQ(page[call]["method"], "POST") << call;
    EXPECT_EQ(page[call]["hex"], hex) << call;
    EXPECT_EQ(page[call]["content_type"], content_type) << call;
    EXPECT_EQ(page[call]["label"], "schema") << call;
    EXPECT_EQ(page[call]["url"], "qora-essai://localhost/scheme.html") << call;
  }
  EXPECT_EQ(page["string_post"]["custom_header"], "oui");
  EXPECT_EQ(page["big_post"]["length"], 3 * 1024 * 1024);
  EXPECT_EQ(page["big_post"]["sum"], page["big_sum"]);
  for (const char* form : {"form_post", "xhr_form_post"}) {
    const std::string type = page[form]["content_type"];
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << form;
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_NE(page[form]["hex"].get<std::string>().find(hex_of("--" + boundary + "--\r\n")),
              std::string::npos) << form;
  }
  EXPECT_NE(page["form_post"]["hex"].get<std::string>().find(hex_of(
                "Content-Disposition: form-data; name=\"champ\"\r\n\r\nvaleur\r\n")),
            std::string::npos);
  EXPECT_NE(page["form_post"]["hex"].get<std::string>().find(hex_of(
                "filename=\"f.csv\"\r\nContent-Type: text/csv\r\n\r\na,b\r\n")),
            std::string::npos);
  // A form posting a file to the scheme is refused; the page stays where it was.
  EXPECT_EQ(page["page_kept_after_file_form"], "/scheme.html");
}

TEST_F(GtkBackendDisplay, PreventedCloseKeepsTheWindowAndTheLastWindowEndsTheApplication) {
  // run_clean checks that the scenario ended by itself, with status 0, once its last (hidden)
  // window was destroyed.
  const auto result = run_clean("close");
  EXPECT_EQ(result["duplicate_label"], "Une fenêtre « garde » existe déjà.");
  EXPECT_EQ(result["kept_after_prevented_close"], true);
  EXPECT_EQ(result["garde_after_close"], true);
  EXPECT_EQ(result["destroy_from_worker"], true);
  EXPECT_EQ(result["jetable_after_destroy"], true);
  EXPECT_EQ(result["show_after_destroy"], "La fenêtre n’existe plus.");
  EXPECT_EQ(result["events"]["garde"],
            ojson::parse(R"(["close_requested","close_requested","destroyed"])"));
  EXPECT_EQ(result["events"]["jetable"], ojson::parse(R"(["destroyed"])"));
  // A hidden window counts: it is listed and keeps the application running.
  EXPECT_EQ(result["windows_left"], ojson::parse(R"(["autre"])"));
  EXPECT_EQ(result["autre_visible"], false);
}

TEST_F(GtkBackendDisplay, RefusedLinkKeepsThePageAndEveryNavigationIsAsked) {
  const auto result = run_clean("navigation");
  EXPECT_EQ(result["kept"], ojson::parse(R"({"marker":"première page","path":"/nav.html"})"));
  EXPECT_EQ(result["arrived"], ojson::parse(R"({"marker":null,"path":"/allowed.html"})"));
  // The page's script clicks the link: a link click for WebKit, but no gesture of the user.
  EXPECT_EQ(result["requests"], ojson::parse(R"([
    {"url":"qora-test-app://localhost/nav.html","user":false,"redirect":false,"gesture":false},
    {"url":"qora-test-app://localhost/refuse.html","user":true,"redirect":false,"gesture":false},
    {"url":"qora-test-app://localhost/allowed.html","user":false,"redirect":false,"gesture":false}])"));
  EXPECT_EQ(result["url"], "qora-test-app://localhost/allowed.html");
}

TEST_F(GtkBackendDisplay, NewWindowRequestsReachTheHandlerOnceAndOpenNoWindow) {
  const auto result = run_clean("popup");
  EXPECT_EQ(result["page"]["open_returned_null"], true);
  EXPECT_EQ(result["requests"], ojson::parse(R"([
    {"url":"qora-test-app://localhost/un.html","user":false},
    {"url":"qora-test-app://localhost/deux.html","user":true},
    {"url":"qora-test-app://localhost/fin.html","user":false}])"));
  EXPECT_EQ(result["toplevels"], 1);
  EXPECT_EQ(result["windows"], 1);
}

TEST_F(GtkBackendDisplay, SecondLaunchHandsItsArgumentsToTheFirstAndExits) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const auto identifier = unique_identifier();
  HelperProcess first(scenario("launch", identifier,
                               {"qora-essai-lien://open?path=/a", "file:///tmp/a.xlsx", "--nouveau"}));
  ASSERT_TRUE(first.wait_for_line("READY", std::chrono::seconds(60)));
  const auto second = run_scenario(
      scenario("launch", identifier, {"qora-essai-lien://open?path=/b", "file:///tmp/b.xlsx", "-x"}),
      std::chrono::seconds(60), "/tmp");
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "") << "the second launch must not run setup";
  const auto finished = first.finish(std::chrono::seconds(60));
  ASSERT_EQ(finished.exit_code, 0) << finished.err;
  const auto result = single_result(finished);
  const std::string program = SCENARIO_RUNNER;
  EXPECT_EQ(result["launch_args"],
            (ojson{program, "launch", identifier, "qora-essai-lien://open?path=/a",
                   "file:///tmp/a.xlsx", "--nouveau"}));
  EXPECT_EQ(result["launch_deep_links"], ojson::parse(R"(["qora-essai-lien://open?path=/a"])"));
  EXPECT_EQ(result["setups"], 1);
  // Documents of the first launch come before setup; the second launch's arguments, then its
  // documents, after it.
  const ojson expected_events = {
      {{"opened", {"file:///tmp/a.xlsx"}}},
      "setup",
      {{"second_instance",
        {{"args", {program, "launch", identifier, "qora-essai-lien://open?path=/b",
                   "file:///tmp/b.xlsx", "-x"}},
         {"cwd", "/tmp"}}}},
      {{"opened", {"file:///tmp/b.xlsx"}}},
  };
  EXPECT_EQ(result["events"], expected_events);
}

TEST_F(GtkBackendDisplay, FailingSetupEndsTheProcessNamingTheError) {
  const auto finished = run_scenario(scenario("setup-failure", unique_identifier()));
  EXPECT_NE(finished.exit_code, 0);
  EXPECT_FALSE(finished.timed_out);
  EXPECT_NE(finished.err.find("Préparation impossible : essai."), std::string::npos) << finished.err;
}

TEST_F(GtkBackendDisplay, WorkersReachTheMainLoopAndExitWakesAWaitingWorker) {
  const auto identifier = unique_identifier();
  const auto finished = run_scenario(scenario("runtime", identifier));
  EXPECT_EQ(finished.exit_code, 7) << finished.err;
  EXPECT_TRUE(quiet(finished)) << finished.err;
  const auto all = results(finished);
  ASSERT_EQ(all.size(), 2u) << finished.out << finished.err;
  const auto& result = all[0];
  EXPECT_EQ(result["order"], ojson::parse(R"(["before","after","queued"])"));
  // Both fired, the cancelled ones never (timers that are overdue together fire in any order).
  EXPECT_EQ(result["cancelled_by_worker"], true);
  auto fired = result["fired"].get<std::vector<std::string>>();
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(result["run_on_main_on_main_thread"], true);
  EXPECT_EQ(result["from_worker"], ojson::parse(R"({"url":"qora-test-app://localhost/page.html",
    "set_title":true,"zoom":true,"hidden":true,"shown":true,"attention":true,"opener":false})"));
  EXPECT_EQ(result["eval_from_worker"], true);
  // The page's own title may or may not be seen before the script's one; the last one counts.
  EXPECT_EQ(result["titles"].back(), "travail: changé par eval");
  EXPECT_EQ(result["title_set"], true);
  EXPECT_EQ(result["zoom_level"], 1.5);
  EXPECT_EQ(result["urgent"], true);
  EXPECT_EQ(result["config_dir"], (folder / "config" / identifier).string());
  EXPECT_EQ(result["resource_dir"], std::string(QORA_BINARY_DIR) + "/tests/display/share/qora-vantrel");
  EXPECT_LE(std::abs(result["clock_skew"].get<int>()), 1);
  EXPECT_EQ(all[1], ojson::parse(R"({"after_run":{"code":7,"waiting_dialog_returned":true}})"));
}

TEST_F(GtkBackendDisplay, DialogsAreShownForAWaitingWorker) {
  const auto result = run_clean("dialogs");
  EXPECT_EQ(result["message"], ojson::parse(R"({"title":"Titre du message","text":"Texte du message"})"));
  EXPECT_EQ(result["message_returned"], true);
  EXPECT_EQ(result["save_dialog"], ojson::parse(R"({"title":"Enregistrer le classeur",
    "overwrite_confirmation":true,"name":"classeur.xlsx","filter":"Classeurs","parent":"Parent"})"));
  EXPECT_EQ(result["saved"], result["expected_save"]);
  EXPECT_EQ(result["opened"], "cancelled");
}

TEST_F(GtkBackendDisplay, DialogAskedOnTheMainThreadEndsTheProcess) {
  const auto finished = run_scenario(scenario("dialogs", unique_identifier(), {"on-main"}));
  EXPECT_EQ(finished.exit_code, -1) << "ended by a signal";
  EXPECT_FALSE(finished.timed_out);
  EXPECT_NE(finished.err.find("called on the main thread"), std::string::npos) << finished.err;
}

TEST_F(GtkBackendDisplay, MenuBarAcceleratorsFireWhileTheWebViewHasFocus) {
  const auto result = run_clean("menu");
  EXPECT_EQ(result["builds"], 1);
  EXPECT_EQ(result["web_view_focused"], true);
  EXPECT_EQ(result["menu_bars"], ojson::parse(R"({"settings":true,"main":true})"));
  EXPECT_EQ(result["chosen"], ojson::parse(R"(["essai","agrandir"])"));
}

TEST_F(GtkBackendDisplay, MenuThatCannotBeMadeStopsTheBuild) {
  const auto finished = run_scenario(scenario("menu", unique_identifier(), {"failing"}));
  EXPECT_EQ(finished.exit_code, 2);
  EXPECT_EQ(single_result(finished), ojson::parse(R"({"build_error":"Menu impossible.","builds":1})"));
}

TEST_F(GtkBackendDisplay, NotificationsEscapeMarkupReplaceTheirIdAndBadgeIsSignalled) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const auto identifier = unique_identifier();
  const auto result = run_clean("notifier", identifier);
  if (result.contains("skipped")) GTEST_SKIP() << result["skipped"];
  // The notification sent before any server listened went nowhere, quietly.
  const ojson notification{{"id", 1},
                           {"app_name", "Essai"},
                           {"summary", "Appel <b>entrant</b>"},
                           {"body", "Détail &amp; &lt;i&gt;suite&lt;/i&gt;"},
                           {"desktop_entry", identifier}};
  EXPECT_EQ(result["notifications"], ojson::array({notification}));
  // A burst under one id is one notification on the desktop, the last one of the burst.
  EXPECT_EQ(result["burst_ids"], ojson::array({2}));
  const std::string app_uri = "application://" + identifier + ".desktop";
  // Sent from the application's own object path: the identifier with dots turned into slashes.
  std::string path = "/" + identifier;
  std::replace(path.begin(), path.end(), '.', '/');
  const ojson badges = {{{"path", path}, {"app_uri", app_uri}, {"count", 3}, {"visible", true}},
                        {{"path", path}, {"app_uri", app_uri}, {"count", 0}, {"visible", false}},
                        {{"path", path}, {"app_uri", app_uri}, {"count", 3}, {"visible", true}},
                        {{"path", path}, {"app_uri", app_uri}, {"count", 7}, {"visible", true}}};
  EXPECT_EQ(result["badges"], badges);
}

TEST_F(GtkBackendDisplay, DownloadWaitsForTheSaveDialogAndGoesWhereItSaid) {
  const auto result = run_clean("downloads");
  const std::string url = result["export_url"];
  EXPECT_EQ(result["dialog"], ojson::parse(R"({"title":"Enregistrer sous","modal":true,)"
                                           R"("overwrite_confirmation":true,"name":"bilan.csv"})"));
  EXPECT_EQ(result["loop_turned_while_open"], true);
  EXPECT_EQ(result["files_while_open"], 0);
  EXPECT_EQ(result["saved"], "a;b\n1;2\n");
  // The second download was cancelled: no end is reported and nothing is written. The third
  // one's answer is gzip-coded: its declared length is not that of the bytes written.
  const std::string compressed = url.substr(0, url.rfind('/')) + "/compresse";
  const ojson events = {
      {{"label", "main"}, {"requested", url}, {"destination", "bilan.csv"}},
      {{"label", "main"}, {"finished", url}, {"success", true}, {"id", 1}, {"received", 8},
       {"declared", 8}},
      {{"label", "main"}, {"requested", url}, {"destination", "bilan.csv"}},
      {{"label", "main"}, {"requested", compressed}, {"destination", "compresse.bin"}},
      {{"label", "main"}, {"finished", compressed}, {"success", true}, {"id", 3},
       {"received", 4000}, {"declared", nullptr}}};
  EXPECT_EQ(result["events"], events);
  EXPECT_EQ(result["compressed_size"], 4000);
  EXPECT_EQ(result["files"], ojson::parse(R"(["choisi.csv","compresse.bin"])"));
}

TEST_F(GtkBackendDisplay, PageAlertsReachTheBridgeIntactAndSkipWhatItLacks) {
  const auto result = run_clean("alerts");
  // "info" is no function and "error" is absent: only "success" was called, with the message
  // exactly as given.
  EXPECT_EQ(result["received"], ojson::parse(R"([["success","« a\"b »\nc\\d"]])"));
}

TEST_F(GtkBackendDisplay, InformationalAttentionFadesAndCriticalAttentionStays) {
  const auto result = run_clean("attention");
  EXPECT_EQ(result, ojson::parse(R"({"informational":true,"informational_later":false,"critical_later":true})"));
}

// GLib reads the desktop's user-dirs.dirs; a folder it does not name is where the desktop would
// have made it.
TEST_F(GtkBackendDisplay, UserFoldersFollowTheDesktopsNamesElseTheUsualPlaces) {
  const std::filesystem::path home = folder / "home";
  std::filesystem::create_directories(home / ".config");
  const auto folders = [&] {
    const auto finished = run_scenario({"/usr/bin/env", "HOME=" + home.string(),
                                        "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                        SCENARIO_RUNNER, "user-folders", unique_identifier()});
    EXPECT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_TRUE(quiet(finished)) << finished.err;
    return single_result(finished);
  };

  EXPECT_EQ(folders(), (ojson{{"downloads", home.string()},
                              {"documents", (home / "Documents").string()},
                              {"home", home.string()}}));

  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n"
         "XDG_DOCUMENTS_DIR=\"/srv/documents partag\u00e9s\"\n";
  EXPECT_EQ(folders(), (ojson{{"downloads", (home / "T\u00e9l\u00e9chargements").string()},
                              {"documents", "/srv/documents partag\u00e9s"},
                              {"home", home.string()}}));
}

}  // namespace
}  // namespace qora::scenario
