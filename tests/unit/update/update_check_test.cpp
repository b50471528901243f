/*
 * Tests the update check as the application sees it. check_for_update runs against local HTTPS
 * servers made by the shared test helpers, and each test reads back the banner scripts the windows
 * were asked to run and the update kept in the shared Pending state. The UpdateCheck fixture
 * rebuilds the application before each scenario, so Pending, the active server and the window logs
 * start empty. banners() empties each window's call list as it reads it, so each call reports only
 * what happened since the previous one. Further tests cover the origin taken from a server
 * address, the banner texts and the window a banner lands in.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"
#include "update/banner.hpp"
#include "update/pending.hpp"
#include "update/service_origin.hpp"
#include "update_service.hpp"

namespace qora::update {
namespace {

using namespace testing;

// The file name under which the offered package is signed.
constexpr const char* kNewPackage = "qora-vantrel-0.3.0-linux-x86_64.tar.gz";

// A running application with the launcher focused and an active server on `port`.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override { restart_app(); }

  // A fresh application: no settings, nothing pending.
  void restart_app() {
    // Replacing the application drops the previous one with its windows and states, so a scenario
    // inherits no active server or offer from an earlier one.
    app_ = std::make_unique<fake::FakeApp>();
    pending = std::make_shared<Pending>();
    app().states().manage(pending, "Pending");
    platform::WindowOptions options;
    options.label = "settings";
    options.url = "qora-app://localhost/index.html";
    (void)app().build_window(options);
    // Banners go to the focused window, so the expected strings all begin with "settings: ".
    app().fake_window("settings")->focused = true;
    // Discards what the set-up itself logged.
    app().take_log();
  }

  void set_active_server(const std::string& url) {
    auto state = std::make_shared<shell::AppState>();
    state->settings.servers.push_back({url, "Test", 0, 0, 0});
    // The address becomes the only server and the active one; check_for_update derives its service
    // origin from it.
    state->settings.active = url;
    app().states().manage(state, "AppState");
  }

  // The banners shown, as "title | text | accept".
  std::vector<std::string> banners() {
    std::vector<std::string> out;
    // Every window is read, not only the focused one, so a banner sent to the wrong window still
    // shows up under its own label.
    for (const auto& window : app().windows()) {
      auto fake = app().fake_window(window->label());
      for (const auto& [body, arguments] : fake->calls) {
        // Every recorded call must be the banner script with the install route; a null accept, a
        // banner without an accept button, is written as "-".
        EXPECT_EQ(body, kBannerScript);
        const auto& payload = arguments.at("payload");
        EXPECT_EQ(payload.at("route"), "/__qora_update__/install");
        out.push_back(window->label() + ": " + payload.at("title").get<std::string>() + " | " +
                      payload.at("text").get<std::string>() + " | " +
                      (payload.at("accept").is_null() ? "-" : payload.at("accept").get<std::string>()));
      }
      // Without this, the next banners() call would report these banners again.
      fake->calls.clear();
    }
    return out;
  }

  bool offered(const std::string& version) {
    // The mutex is taken because check_for_update writes the pending update.
    std::lock_guard lock(pending->mutex);
    return pending->update && pending->update->version == version;
  }

  fake::FakeApp& app() { return *app_; }

  std::unique_ptr<fake::FakeApp> app_;
  std::shared_ptr<Pending> pending;
};

using Banners = std::vector<std::string>;

TEST_F(UpdateCheck, AFoundUpdateIsKeptAndShownWhateverStartedTheCheck) {
  const std::string signature = service_keys().sign("p", kNewPackage);
  auto server = serve(http_answer(200, offer_json("0.3.0", "https://dl.example/p.tar.gz", signature)));
  // The trailing slash is dropped when the origin is taken, as the UpdateServiceOrigin cases show.
  set_active_server(origin(server->port()) + "/");
  const std::string expected =
      "settings: Mise \u00e0 jour de QORA Vantrel | Version 0.3.0 disponible (vous utilisez la "
      "0.2.4).\nVos documents et vos r\u00e9glages sont conserv\u00e9s. | Mettre \u00e0 jour";
  // The automatic check (false) and the manual one (true) must give the same banner and offer.
  // Resetting the offer first proves the second pass stores it again rather than finding the first
  // pass's.
  for (bool manual : {false, true}) {
    {
      std::lock_guard lock(pending->mutex);
      pending->update.reset();
    }
    check_for_update(app(), manual, test_config({server->port()}));
    EXPECT_EQ(banners(), Banners{expected}) << manual;
    EXPECT_TRUE(offered("0.3.0"));
  }
  // The active server's port is kept in the service origin.
  EXPECT_NE(server->requests().at(0).find("Host: " + std::string(kTestHost) + ":" +
                                          std::to_string(server->port())),
            std::string::npos);
}

TEST_F(UpdateCheck, EveryOtherOutcomeIsShownOnlyToAManualCheck) {
  probe::testing::RefusingPort refusing;
  // A 204 with no body is the service's answer for nothing newer, shown as "up to date".
  auto up_to_date = serve(http_answer(204, ""));
  auto failing = serve(http_answer(500, ""));
  struct Case {
    std::string name;
    std::optional<std::string> server;
    UpdaterConfig config;
    std::string text;
  };
  UpdaterConfig keyless = test_config({});
  // An empty public key keeps the updater from being made, although the server would answer.
  keyless.public_key = "";
  const Case cases[] = {
      {"no active server", std::nullopt, test_config({}),
       "Aucun serveur de mises \u00e0 jour n'est connu de cette application. Connectez-vous \u00e0 "
       "un serveur QORA en https (menu de l'application), puis recommencez."},
      {"up to date", origin(up_to_date->port()) + "/", test_config({up_to_date->port()}),
       "QORA Vantrel est \u00e0 jour."},
      {"service error", origin(failing->port()) + "/", test_config({failing->port()}),
       "Le serveur des mises \u00e0 jour ne r\u00e9pond pas : r\u00e9ponse inattendue du serveur "
       "(HTTP 500)"},
      {"no updater", origin(up_to_date->port()) + "/", keyless,
       "La recherche de mise \u00e0 jour n'a pas pu d\u00e9marrer : cl\u00e9 publique des mises "
       "\u00e0 jour illisible"},
  };
  // Each case checks automatically first, which must show nothing, then manually, which must show
  // exactly one banner titled "QORA Vantrel" with that case's text and no accept button. No case
  // may leave an offer.
  for (const auto& c : cases) {
    // This clears the previous case's active server, so "no active server" really has none.
    restart_app();
    if (c.server) set_active_server(*c.server);
    check_for_update(app(), false, c.config);
    EXPECT_EQ(banners(), Banners{}) << c.name;
    check_for_update(app(), true, c.config);
    EXPECT_EQ(banners(), Banners{"settings: QORA Vantrel | " + c.text + " | -"}) << c.name;
    EXPECT_FALSE(offered("0.3.0"));
  }

  // A service that does not answer: silent when automatic, its error when manual.
  restart_app();
  set_active_server(origin(refusing.port()) + "/");
  check_for_update(app(), false, test_config({refusing.port()}));
  EXPECT_EQ(banners(), Banners{});
  check_for_update(app(), true, test_config({refusing.port()}));
  // Only the start of the text is compared, because the rest carries the connection error's own
  // wording.
  const auto shown = banners();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with(
      "settings: QORA Vantrel | Le serveur des mises \u00e0 jour ne r\u00e9pond pas : la connexion"))
      << shown[0];
}

TEST_F(UpdateCheck, TheMenusCheckRunsAsATaskAndReportsEveryOutcome) {
  // The menu's check is only scheduled: nothing shows until drain() runs the task. With no server
  // set, it reports the no-server text.
  manual_update_check(app());
  EXPECT_EQ(banners(), Banners{});  // nothing before the task runs
  app().drain();
  const auto shown = banners();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("settings: QORA Vantrel | Aucun serveur de mises"));
}

TEST(UpdateServiceOrigin, KeepsOnlySchemeHostAndANonDefaultPort) {
  struct Case {
    const char* address;
    const char* origin;
  };
  // Port 443 is dropped as the default, path, query and fragment are removed, 8443 is kept, the
  // non-ASCII host is lower-cased into its "xn--" form, and IPv6 brackets stay.
  for (const Case& c : {Case{"https://dalvor.example/", "https://dalvor.example"},
                        Case{"https://dalvor.example:443/a?b#c", "https://dalvor.example"},
                        Case{"https://dalvor.example:8443/path/", "https://dalvor.example:8443"},
                        Case{"https://D\u00c9MO.example/", "https://xn--dmo-bma.example"},
                        Case{"https://[::1]:9000/", "https://[::1]:9000"}}) {
    auto origin = https_origin_of(c.address);
    ASSERT_TRUE(origin.ok()) << c.address;
    EXPECT_EQ(*origin, c.origin);
  }
  for (const char* refused : {"http://dalvor.example/", "dalvor.example", "", "file:///tmp/x"}) {
    EXPECT_FALSE(https_origin_of(refused).ok()) << refused;
  }
  // The endpoint keeps {{target}}, {{arch}} and {{current_version}} for the updater to fill.
  EXPECT_EQ(update_endpoint("https://dalvor.example:8443"),
            "https://dalvor.example:8443/api/v1/apps/updates/vantrel/{{target}}/{{arch}}/"
            "{{current_version}}/");
}

TEST(UpdateBanner, TheUpdateTextPutsTrimmedNotesOnALineOfTheirOwn) {
  struct Case {
    std::optional<std::string> notes;
    const char* text;
  };
  // Absent or blank notes add no line. Otherwise, "\n Corrections.\nPlus rapide. \n" is trimmed to
  // "Corrections.\nPlus rapide." and placed between the version line and the line about documents.
  const Case cases[] = {
      {std::nullopt, "Version 0.3.0 disponible (vous utilisez la 0.2.4).\nVos documents et vos "
                     "r\u00e9glages sont conserv\u00e9s."},
      {" \n\t ", "Version 0.3.0 disponible (vous utilisez la 0.2.4).\nVos documents et vos "
                 "r\u00e9glages sont conserv\u00e9s."},
      {"\n Corrections.\nPlus rapide. \n", "Version 0.3.0 disponible (vous utilisez la 0.2.4).\n"
                                            "Corrections.\nPlus rapide.\nVos documents et vos "
                                            "r\u00e9glages sont conserv\u00e9s."},
  };
  for (const auto& c : cases) {
    const auto banner = update_found_banner("0.3.0", "0.2.4", c.notes);
    EXPECT_EQ(banner.text, c.text);
    EXPECT_EQ(banner.title, "Mise \u00e0 jour de QORA Vantrel");
    EXPECT_EQ(banner.accept, "Mettre \u00e0 jour");
  }
  EXPECT_EQ(banner_payload(up_to_date_banner()),
            nlohmann::json::parse(R"({"title":"QORA Vantrel","text":"QORA Vantrel est à jour.",)"
                                  R"("accept":null,"route":"/__qora_update__/install"})"));
}

TEST(UpdateBanner, LandsInTheFirstFocusedElseTheFirstVisibleWindow) {
  fake::FakeApp app;
  for (const char* label : {"settings", "main", "local"}) {
    platform::WindowOptions options;
    options.label = label;
    options.url = "https://dalvor.example/";
    (void)app.build_window(options);
  }
  auto settings = app.fake_window("settings");
  auto main = app.fake_window("main");
  auto local = app.fake_window("local");
  const auto shown_in = [&] {
    app.take_log();
    show_update_banner(app, "t", "x", std::nullopt);
    std::vector<std::string> calls;
    for (const auto& line : app.take_log()) {
      // From a log line such as "call local {...}", this takes the word after "call ", here
      // "local".
      if (line.starts_with("call ")) calls.push_back(line.substr(5, line.find(' ', 5) - 5));
    }
    return calls;
  };
  local->focused = true;
  // A focused window wins even though "settings" and "main" were built first.
  EXPECT_EQ(shown_in(), std::vector<std::string>{"local"});
  // A window that cannot say counts as neither focused nor visible.
  local->focused = false;
  settings->visible = false;
  main->fail("is_visible", "gone");
  // With nothing focused, "settings" hidden and "main" unable to answer is_visible, "local" is the
  // first visible window.
  EXPECT_EQ(shown_in(), std::vector<std::string>{"local"});
  local->visible = false;
  // With no window visible, no banner is shown anywhere.
  EXPECT_EQ(shown_in(), std::vector<std::string>{});
  // A page that cannot run the banner is ignored.
  main->failures.clear();
  main->fail("call", "page gone");
  // "main" is visible again and comes first. Its call fails, but the banner is not moved on to
  // "local".
  EXPECT_EQ(shown_in(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace qora::update
