// Deep links: which ones are accepted, which page each opens, and the fallbacks.
#include "shell/deep_links.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "routing_fixture.hpp"

using namespace qora;
using namespace qora::shell;
using qora::test::kRefreshLauncher;
using qora::test::Log;

namespace {

// One parse case: the raw link, and either the decoded route parse_deep_link must return or
// nullopt when the link must be refused.
struct LinkCase {
  std::string link;
  std::optional<std::string> path;
};

TEST(ParseDeepLink, AcceptsOnlyTheModuleRoutesOfOurSchemeAndHost) {
  const std::string id = "0123abcd-ABCD-4ef0-89ab-0123456789ef";
  // The path value is percent-decoded and '+' becomes a space, as in the "1+2" case. The link is
  // refused when the decoded path is not absolute or starts with "//", or when it holds a
  // backslash, a ".." segment, or a control character such as tab, DEL or U+0085. A non-breaking
  // space U+00A0 is kept.
  const std::vector<LinkCase> cases{
      // Accepted routes, query and fragment kept.
      {"qora-vantrel://open?path=/dalvor/app/vantrel/", "/dalvor/app/vantrel/"},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/", "/dalvor/vantrel/nouveau/"},
      {"qora-vantrel://open?path=/dalvor/vantrel/" + id + "/", "/dalvor/vantrel/" + id + "/"},
      {"qora-vantrel://open?path=/dalvor/vantrel/------------------------------------/",
       "/dalvor/vantrel/------------------------------------/"},
      {"qora-vantrel://open?path=%2Fdalvor%2Fvantrel%2Fnouveau%2F%3Fmodele%3Dbudget%23haut",
       "/dalvor/vantrel/nouveau/?modele=budget#haut"},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fa=1+2", "/dalvor/vantrel/nouveau/?a=1 2"},
      // The first "path" pair counts; other keys are ignored.
      {"qora-vantrel://open?x=1&path=/dalvor/vantrel/nouveau/&path=/dalvor/app/vantrel/",
       "/dalvor/vantrel/nouveau/"},
      // The parser lowers the scheme.
      {"QORA-Vantrel://open?path=/dalvor/vantrel/nouveau/", "/dalvor/vantrel/nouveau/"},
      {"qora-vantrel://open/?path=/dalvor/vantrel/nouveau/", "/dalvor/vantrel/nouveau/"},
      // Wrong scheme, host or host case.
      {"qora-docx://open?path=/dalvor/vantrel/nouveau/", std::nullopt},
      {"https://open?path=/dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel://OPEN?path=/dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel://ouvrir?path=/dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel:open?path=/dalvor/vantrel/nouveau/", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
      // No value, or a refused one.
      {"qora-vantrel://open", std::nullopt},
      {"qora-vantrel://open?chemin=/dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel://open?path=", std::nullopt},
      {"qora-vantrel://open?path=dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel://open?path=//evil.example/dalvor/vantrel/nouveau/", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%5C", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fnext=/../x", std::nullopt},
      {"qora-vantrel://open?path=%2Fdalvor%2Fvantrel%2F%2E%2E%2Fnouveau%2F", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fa=%09", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fa=%7F", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fa=%C2%85", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fa=%C2%A0",
       "/dalvor/vantrel/nouveau/?a=\u00a0"},
      // Not a route of this flavour.
      {"qora-vantrel://open?path=/dalvor/app/", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/app/docx/", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/docx/nouveau/", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/collecte/", std::nullopt},
      {"qora-vantrel://open?path=/dalvor/vantrel/nouveau", std::nullopt},
  };
  // Streaming the link names the failing case among the others.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_deep_link(c.link), c.path) << c.link;
  }
}

// The accepted shapes are /dalvor/app/<module>/, /dalvor/<module>/nouveau/ and
// /dalvor/<module>/<36 characters>/. Each needs its trailing slash and nothing after it. The 36
// characters are hex digits of either case, or hyphens, as the UUID and all-hyphen links above
// show.
TEST(IsDeepLinkRoute, MatchesTheThreeRouteShapesOfTheGivenModules) {
  struct Case {
    std::string route;
    bool accepted;
  };
  // Exactly 36 characters are needed. One more ("0" appended) or one fewer (substr(1)) is refused,
  // and so is a 'g' at the right length.
  const std::string hex36 = "0123456789abcdefABCDEF0123456789abcd";
  const std::vector<Case> cases{
      {"/dalvor/app/vantrel/", true},
      {"/dalvor/vantrel/nouveau/", true},
      {"/dalvor/vantrel/" + hex36 + "/", true},
      {"/dalvor/app/vantrel", false},
      {"/dalvor/app/", false},
      {"/dalvor/vantrel/", false},
      {"/dalvor/vantrel/nouveau/x", false},
      {"/dalvor/vantrel/" + hex36, false},
      {"/dalvor/vantrel/" + hex36 + "0/", false},
      {"/dalvor/vantrel/" + hex36.substr(1) + "/", false},
      {"/dalvor/vantrel/" + hex36.substr(1) + "g/", false},
      {"/dalvor/vantrel/" + hex36 + "/x", false},
      {"/dalvor/docx/nouveau/", true},  // docx is one of the modules asked about below
      {"/dalvor/pdf/nouveau/", false},
  };
  // The caller supplies the modules, so a docx route passes here even though parse_deep_link
  // refuses it. An empty module list refuses even a vantrel route.
  const std::array<std::string_view, 2> modules{"vantrel", "docx"};
  for (const auto& c : cases) {
    EXPECT_EQ(is_deep_link_route(c.route, modules), c.accepted) << c.route;
  }
  EXPECT_FALSE(is_deep_link_route("/dalvor/vantrel/nouveau/", {}));
}

// Only two exact routes map to the local mode, matched case-sensitively and with no query,
// fragment or missing slash. /dalvor/app/ gives /dalvor/local/vantrel/, and
// /dalvor/vantrel/nouveau/ gives /dalvor/local/vantrel/nouveau/.
TEST(ToLocalPath, OnlyTheAppHomeAndTheNewSpreadsheetPageHaveOne) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"/dalvor/app/", "/dalvor/local/vantrel/"},
      {"/dalvor/vantrel/nouveau/", "/dalvor/local/vantrel/nouveau/"},
      {"/dalvor/app/vantrel/", std::nullopt},
      {"/dalvor/vantrel/nouveau/#haut", std::nullopt},
      {"/dalvor/vantrel/nouveau", std::nullopt},
      {"/dalvor/docx/nouveau/", std::nullopt},
      {"/DALVOR/app/", std::nullopt},
      {"", std::nullopt},
  };
  // The platform home /dalvor/app/vantrel/ has no local equivalent, while /dalvor/app/ has one,
  // even though parse_deep_link refuses that route.
  for (const auto& [path, local] : cases) EXPECT_EQ(to_local_path(path), local) << path;
}

// Shared states, the local mode and the launcher; each test reads what route_deep_link did from
// the fake's log.
class RouteDeepLink : public test::RoutingTest {
 protected:
  void SetUp() override {
    manage_states();
    add_local_mode();
    add_launcher();
  }
};

// The platform URL is the server plus the decoded route. qora_app=dalvor is added to the existing
// query before the fragment, so "?a=1#haut" becomes "?a=1&qora_app=dalvor#haut". The new main
// window gets zoom 1 and the launcher is hidden.
TEST_F(RouteDeepLink, OpensThePlatformPageWithQueryAndFragment) {
  route_deep_link(app, "qora-vantrel://open?path=%2Fdalvor%2Fvantrel%2Fnouveau%2F%3Fa%3D1%23haut");
  EXPECT_EQ(app.take_log(),
            (Log{"build main https://dalvor.example/dalvor/vantrel/nouveau/?a=1&qora_app=dalvor#haut",
                 "zoom main 1", "hide settings"}));
}

// With no saved or active server the platform cannot open, and the query "?a=1" is not carried to
// the local page.
TEST_F(RouteDeepLink, FallsBackToTheLocalPageWithoutTheQueryWhenThePlatformCannotOpen) {
  state->settings.servers.clear();
  state->settings.active.clear();
  route_deep_link(app, "qora-vantrel://open?path=%2Fdalvor%2Fvantrel%2Fnouveau%2F%3Fa%3D1");
  EXPECT_EQ(app.take_log(), (Log{"build local qora-local://localhost/dalvor/local/vantrel/nouveau/",
                                 "zoom local 1", "hide settings"}));
}

// A main window showing another server's page is neither navigated nor rebuilt; the local page is
// built instead.
TEST_F(RouteDeepLink, AnotherServersPlatformWindowAlsoGivesTheLocalPage) {
  add_window("main", "https://autre.example/dalvor/app/vantrel/");
  route_deep_link(app, "qora-vantrel://open?path=/dalvor/vantrel/nouveau/");
  EXPECT_EQ(app.take_log(), (Log{"build local qora-local://localhost/dalvor/local/vantrel/nouveau/",
                                 "zoom local 1", "hide settings"}));
}

// Every link here ends with the launcher shown, focused and refreshed.
TEST_F(RouteDeepLink, BringsTheLauncherForwardWhenNothingCanBeOpened) {
  const Log launcher_forward{"unminimize settings", "show settings", "focus settings",
                             kRefreshLauncher};
  // Without an active server the platform is ruled out, so each link either fails to parse or has
  // no local path.
  state->settings.active.clear();
  // The last link decodes to /dalvor/vantrel/nouveau/#haut, which to_local_path refuses, whereas a
  // query alone is dropped and the local page still opens.
  const std::vector<std::string> links{
      // Refused links.
      "qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fx=..",
      "qora-vantrel://OPEN?path=/dalvor/vantrel/nouveau/",
      "qora-vantrel://open?path=/dalvor/app/",
      // No local equivalent: the platform home, and a fragment without a query.
      "qora-vantrel://open?path=/dalvor/app/vantrel/",
      "qora-vantrel://open?path=/dalvor/vantrel/nouveau/%23haut",
  };
  for (const auto& link : links) {
    route_deep_link(app, link);
    EXPECT_EQ(app.take_log(), launcher_forward) << link;
  }
}

TEST_F(RouteDeepLink, AFailedLocalWindowBringsTheLauncherForward) {
  state->settings.active.clear();
  // A non-empty build_failure makes the build fail. The build line is logged, and the launcher
  // follows in place of zoom and hide.
  app.build_failure = "échec";
  route_deep_link(app, "qora-vantrel://open?path=/dalvor/vantrel/nouveau/");
  EXPECT_EQ(app.take_log(),
            (Log{"build local qora-local://localhost/dalvor/local/vantrel/nouveau/",
                 "unminimize settings", "show settings", "focus settings", kRefreshLauncher}));
}

// The payload must be a JSON array whose items are all strings that parse as links. A number or an
// unparsable item, a bare string, an object, truncated JSON or an empty payload routes nothing,
// not even the valid link before it. Duplicate links are each routed.
TEST_F(RouteDeepLink, TheNewUrlEventRoutesEachLinkInOrderOrIgnoresThePayloadWhole) {
  const std::string nouveau = "qora-vantrel://open?path=/dalvor/vantrel/nouveau/";
  struct Case {
    std::string payload;
    std::size_t platform_pages;  // builds and navigations of "main"
  };
  const std::vector<Case> cases{
      {"[]", 0},
      {"[\"" + nouveau + "\"]", 1},
      {"[\"" + nouveau + "\",\"" + nouveau + "\"]", 2},
      {"[\"" + nouveau + "\", 3]", 0},
      {"[\"" + nouveau + "\", \"pas une url\"]", 0},
      {"\"" + nouveau + "\"", 0},
      {"{\"url\":\"" + nouveau + "\"}", 0},
      {"[\"" + nouveau + "\"", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    handle_deep_link_urls(app, c.payload);
    std::size_t pages = 0;
    // A repeated link may reuse the main window by navigating it, so both builds and navigations
    // are counted.
    for (const auto& line : app.take_log()) {
      if (line.starts_with("build main") || line.starts_with("navigate main")) ++pages;
    }
    EXPECT_EQ(pages, c.platform_pages) << c.payload;
  }
}

}  // namespace
