/*
 * Tests the commands that open pages: open_platform with its target ids, open_signup and
 * open_local, against the fake's windows and opener. A fresh launcher has no "main" window, so the
 * first open builds one whose options.url is its first page. A later open navigates the existing
 * window, which shows in current_url. The windows' own refusals, such as no server yet or a
 * failing build, reach the reply text unchanged. The cloud target opens no window at all: it goes
 * to the sibling application through the queued hand-off.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_fixture.hpp"
#include "shell/server_address.hpp"
#include "shell/windows.hpp"

namespace qora::test {
namespace {

using nlohmann::json;

// One saved server, which is also the active one.
const shell::Settings kOneServer{
    1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}};

struct Destination {
  json args;
  std::string opened;  // the first page of the new "main" window; empty: refused
  std::string refusal;
};

TEST(OpenPlatform, EachKindOfTarget) {
  const std::string unknown = std::string(lib::kUnknownDestination);
  // A missing or null target means home. Every page gets "qora_app=dalvor" appended, after an
  // existing query with "&". Ids are matched exactly, so a changed case, a path or a full URL is
  // an unknown destination.
  const std::vector<Destination> cases = {
      {json::object(), "https://a.example/dalvor/app/vantrel/?qora_app=dalvor", ""},
      {{{"target", nullptr}}, "https://a.example/dalvor/app/vantrel/?qora_app=dalvor", ""},
      {{{"target", "home"}}, "https://a.example/dalvor/app/vantrel/?qora_app=dalvor", ""},
      // A flavour page, and pages of the menu table that this flavour does not show.
      {{{"target", "sheet"}}, "https://a.example/dalvor/vantrel/nouveau/?qora_app=dalvor", ""},
      {{{"target", "shared"}},
       "https://a.example/dalvor/app/vantrel/?view=shared&qora_app=dalvor",
       ""},
      {{{"target", "seals"}}, "https://a.example/sceaux/?qora_app=dalvor", ""},
      // Ids are compared exactly; a path is no id.
      {{{"target", ""}}, "", unknown},
      {{{"target", "Home"}}, "", unknown},
      {{{"target", "nope"}}, "", unknown},
      {{{"target", "/dalvor/app/"}}, "", unknown},
      {{{"target", "https://evil.example/"}}, "", unknown},
  };
  for (const auto& c : cases) {
    // A fresh launcher per case means each success builds "main" instead of navigating one left
    // over from the case before.
    Launcher launcher;
    launcher.store(kOneServer);
    auto reply = launcher.call("open_platform", c.args);
    auto main = launcher.app.fake_window("main");
    if (c.refusal.empty()) {
      // A successful open resolves with the JSON text "null".
      EXPECT_EQ(reply->resolved, "null") << c.args.dump();
      ASSERT_NE(main, nullptr) << c.args.dump();
      EXPECT_EQ(main->options.url, c.opened);
    } else {
      EXPECT_EQ(reply->rejected, c.refusal) << c.args.dump();
      EXPECT_EQ(main, nullptr) << c.args.dump();
    }
  }
}

class OpenCommands : public CommandTest {};

TEST_F(OpenCommands, OpenPlatformPassesOnTheWindowsRefusal) {
  // With nothing stored there is no server to open, so the windows' refusal comes back as the
  // reply.
  EXPECT_EQ(rejected(call("open_platform", {{"target", "home"}})), shell::kNoServerYet);
  store(kOneServer);
  // From here the fake's window builds fail with this text, and the command passes it on verbatim.
  app.build_failure = "pas de fen\u00eatre";
  EXPECT_EQ(rejected(call("open_platform", {{"target", "seals"}})), "pas de fen\u00eatre");
}

TEST_F(OpenCommands, OpenPlatformNavigatesAnOpenPlatformWindow) {
  store(kOneServer);
  resolved(call("open_platform"));
  // The log of the first open is cleared, so the second call's effects stand alone.
  app.take_log();
  EXPECT_EQ(resolved(call("open_platform", {{"target", "collect"}})), "null");
  // The window that already exists is navigated, so current_url changes while its first page stays
  // as built.
  EXPECT_EQ(app.fake_window("main")->current_url, "https://a.example/dalvor/vantrel/collecte/");
}

TEST_F(OpenCommands, OpenPlatformHandsTheCloudToItsApplicationWithoutAWindow) {
  store(kOneServer);
  // The reply resolves before the hand-off task runs, so the drain below is needed to see the
  // opened URL.
  EXPECT_EQ(resolved(call("open_platform", {{"target", "cloud"}})), "null");
  app.drain();
  EXPECT_EQ(app.fake_window("main"), nullptr);
  EXPECT_EQ(app.opener_fake.opened, std::vector<std::string>{"qora-team://open?path=%2Fcloud%2F"});
}

TEST_F(OpenCommands, OpenSignupIsRefusedWithoutAPublicServer) {
  store(kOneServer);
  // A public server made only of whitespace counts as none.
  for (const char* blank : {"", "   ", "\t\n"}) {
    context.public_server = blank;
    EXPECT_EQ(rejected(call("open_signup")), lib::kSignupNotOffered);
  }
  EXPECT_TRUE(app.labels().empty());
}

TEST_F(OpenCommands, OpenSignupOpensTheSignUpPageOnTheActiveServer) {
  store(kOneServer);
  context.public_server = "https://public.example/";
  EXPECT_EQ(resolved(call("open_signup")), "null");
  auto main = app.fake_window("main");
  ASSERT_NE(main, nullptr);
  // The active server, not the public one: the page saved the public server first when it
  // wanted it.
  EXPECT_EQ(main->options.url, "https://a.example/inscription/?outil=vantrel&qora_app=dalvor");
}

TEST_F(OpenCommands, OpenSignupPassesOnTheWindowsRefusal) {
  context.public_server = "https://public.example/";
  // A public server is set, but no server is saved, so the refusal comes from the windows.
  EXPECT_EQ(rejected(call("open_signup")), shell::kNoServerYet);
}

TEST_F(OpenCommands, OpenLocalOpensTheLocalHomeWhenTheOfflinePagesShip) {
  // Local mode stays refused until the offline home page exists under the fake's resources.
  EXPECT_EQ(rejected(call("open_local")), shell::kNoLocalMode);
  EXPECT_EQ(app.fake_window("local"), nullptr);

  std::filesystem::create_directories(app.resources / "standalone" / "pages");
  std::ofstream(app.resources / "standalone" / "pages" / "home.html") << "<!doctype html>";
  EXPECT_EQ(resolved(call("open_local")), "null");
  auto local = app.fake_window("local");
  ASSERT_NE(local, nullptr);
  // The local window is labelled "local", not "main", and starts at the local scheme's home.
  EXPECT_EQ(local->options.url, "qora-local://localhost/dalvor/local/vantrel/");
}

}  // namespace
}  // namespace qora::test
