// The navigation and new-window policies of the shell windows and the launcher's filter, driven
// through the handlers the windows were built with, as the web view would call them.
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "shell/windows.hpp"
#include "shell_fixture.hpp"

using namespace qora;
using namespace qora::shell;
using Effects = std::vector<std::string>;

namespace {

constexpr bool kUser = true;
constexpr bool kScript = false;  // frames, scripts, redirects the user did not start

const std::string kSettings = "server settings";
const std::string kInstall = "update install";

std::string open(std::string url) { return "open " + url; }
std::string popup(std::string url) { return "popup " + url; }

// A running shell with the launcher hidden, "main" on the active server, "local", and a pop-up of
// each of them. An update waits in `Pending` so that an install shows as its removal.
class Policy : public testing::Test {
 protected:
  void SetUp() override {
    shell.add_local_mode();
    shell.add_launcher(false);
    ASSERT_TRUE(open_platform_window(shell.app, std::nullopt).ok());
    // "local" hides the launcher and needs no other window: open it after "main".
    ASSERT_TRUE(open_local_window(shell.app, std::nullopt).ok());
    auto server_page = url::parse("https://dalvor.example/dalvor/app/vantrel/");
    ASSERT_TRUE(open_popup_window(shell.app, *server_page, server_page->origin()).ok());
    shell.app.take_log();
  }

  std::shared_ptr<fake::FakeWindow> window(const std::string& label) {
    auto found = shell.app.fake_window(label);
    EXPECT_NE(found, nullptr) << label;
    return found;
  }

  void offer_update() {
    std::lock_guard lock(shell.pending->mutex);
    shell.pending->update = update::PendingUpdate{"0.3.0"};
  }

  // Everything the last handler call caused once the tasks it started have run.
  Effects effects() {
    shell.app.drain();
    Effects out;
    {
      std::lock_guard lock(shell.app.opener_fake.mutex);
      for (const auto& url : shell.app.opener_fake.opened) out.push_back(open(url));
      shell.app.opener_fake.opened.clear();
    }
    for (const auto& line : shell.app.take_log()) {
      if (line == "eval settings window.showServerSettings&&window.showServerSettings()") {
        out.push_back(kSettings);
      } else if (line.starts_with("build popup-")) {
        out.push_back(popup(line.substr(line.find(' ', 6) + 1)));
      } else if (line != "unminimize settings" && line != "show settings" &&
                 line != "focus settings" && !line.starts_with("zoom popup-") &&
                 // The install's own banners are the update tests' concern.
                 !line.starts_with("call ")) {
        out.push_back(line);
      }
    }
    if (!shell.update_offered()) out.push_back(kInstall);
    return out;
  }

  test::ShellApp shell;
};

struct NavigationCase {
  std::string window;
  std::string url;
  bool user_initiated;
  bool allowed;
  Effects effects;
};

std::ostream& operator<<(std::ostream& out, const NavigationCase& c) {
  return out << c.window << " " << c.url << (c.user_initiated ? " (user)" : " (script)");
}

TEST_F(Policy, Navigation) {
  const std::vector<NavigationCase> cases{
      // Platform routes of the window's own server load in place, whoever started them.
      {"main", "https://dalvor.example/", kScript, true, {}},
      {"main", "https://dalvor.example/dalvor/app/vantrel/", kUser, true, {}},
      {"main", "https://dalvor.example/collaboration/cloud/api/list", kScript, true, {}},
      {"main", "https://dalvor.example/collaboration/cloud/file/42", kUser, true, {}},
      {"main", "https://dalvor.example/login/?next=/dalvor/", kUser, true, {}},
      {"main", "https://dalvor.example/invitation/accept/abc", kUser, true, {}},
      {"main", "https://dalvor.example/media/logo.png", kScript, true, {}},
      {"main", "https://DALVOR.example:443/static/app.js", kScript, true, {}},
      // Other paths of the same server go to the browser, byte-exact and case-sensitive.
      {"main", "https://dalvor.example/admin/", kUser, false, {open("https://dalvor.example/admin/")}},
      {"main", "https://dalvor.example/admin/", kScript, false, {}},
      {"main", "https://dalvor.example/dalvor", kUser, false, {open("https://dalvor.example/dalvor")}},
      {"main", "https://dalvor.example/Dalvor/", kUser, false, {open("https://dalvor.example/Dalvor/")}},
      {"main", "https://dalvor.example/collaboration/cloud/apiX", kUser, false,
       {open("https://dalvor.example/collaboration/cloud/apiX")}},
      // Cloud pages go to the sibling application.
      {"main", "https://dalvor.example/cloud/", kUser, false, {open("qora-team://open?path=%2Fcloud%2F")}},
      {"main", "https://dalvor.example/collaboration/cloud?x=1", kUser, false,
       {open("qora-team://open?path=%2Fcloud%2F%3Fx%3D1")}},
      {"main", "https://dalvor.example/collaboration/cloud/?x=1#top", kUser, false,
       {open("qora-team://open?path=%2Fcloud%2F%3Fx%3D1")}},
      {"main", "https://dalvor.example/cloud/docs/", kScript, false, {}},
      // The reserved routes. The install starts only when the user accepts, never for a script.
      {"main", "https://dalvor.example/__qora_desktop_server_settings__", kUser, false, {kSettings}},
      {"main", "https://dalvor.example/__qora_desktop_server_settings__", kScript, false, {}},
      {"main", "https://dalvor.example/__qora_desktop_server_settings__/", kUser, false,
       {open("https://dalvor.example/__qora_desktop_server_settings__/")}},
      {"main", "https://dalvor.example/__qora_update__/install", kUser, false, {kInstall}},
      {"main", "https://dalvor.example/__qora_update__/install?x=1", kScript, false, {}},
      {"main", "https://dalvor.example/__qora_update__/install", kScript, false, {}},
      {"main", "qora-local://localhost/__qora_update__/install", kScript, false, {}},
      {"main", "qora-local://localhost/__qora_update__/install", kUser, false, {kInstall}},
      {"main", "https://autre.example/__qora_update__/install", kUser, false,
       {open("https://autre.example/__qora_update__/install")}},
      // Other origins: the browser for the user's own clicks, nothing for frames and scripts.
      {"main", "https://autre.example/page", kUser, false, {open("https://autre.example/page")}},
      {"main", "https://autre.example/page", kScript, false, {}},
      {"main", "http://dalvor.example/dalvor/", kUser, false, {open("http://dalvor.example/dalvor/")}},
      {"main", "https://dalvor.example:8443/dalvor/", kUser, false,
       {open("https://dalvor.example:8443/dalvor/")}},
      {"main", "mailto:contact@dalvor.example", kUser, false, {open("mailto:contact@dalvor.example")}},
      {"main", "tel:+33100000000", kUser, false, {open("tel:+33100000000")}},
      {"main", "javascript:alert(1)", kUser, false, {}},
      {"main", "file:///etc/passwd", kUser, false, {}},
      {"main", "ftp://dalvor.example/x", kUser, false, {}},
      {"main", "about:blank", kScript, true, {}},
      {"main", "about:blank#x", kScript, false, {}},
      {"main", "about:srcdoc", kScript, false, {}},
      {"main", "data:text/html,<p>x</p>", kUser, false, {}},
      // A blob of the window's own origin is no platform route, and no browser takes it.
      {"main", "blob:https://dalvor.example/6f1e2d3c-4b5a-4c6d-8e7f-0a1b2c3d4e5f", kUser, false, {}},
      // Local URLs follow the local rules in every shell window.
      {"main", "qora-local://localhost/dalvor/local/vantrel/", kUser, true, {}},
      // What does not parse is refused.
      {"main", "not a url", kUser, false, {}},
      {"main", "https://exa mple.com/", kUser, false, {}},
      {"main", "", kUser, false, {}},

      {"local", "qora-local://localhost/dalvor/local/vantrel/", kScript, true, {}},
      {"local", "qora-local://localhost/dalvor/local/vantrel/?fichier=0123", kUser, true, {}},
      {"local", "qora-local://localhost/dalvor/local/vantrel/nouveau/", kUser, true, {}},
      {"local", "qora-local://localhost/dalvor/local/vantrel/ouvrir/", kUser, true, {}},
      {"local", "qora-local://localhost/dalvor/local/vantrel/6f1e2d3c-4b5a-4c6d-8e7f-0a1b2c3d4e5f/",
       kUser, true, {}},
      {"local", "qora-local://localhost/static/app.js", kUser, false, {}},
      {"local", "qora-local://localhost/__polices__/office.css", kUser, false, {}},
      {"local", "qora-local://localhost/__fichier__/lire", kUser, false, {}},
      {"local", "qora-local://localhost/login/", kUser, false, {kSettings}},
      {"local", "qora-local://localhost/login/?next=x", kScript, false, {}},
      {"local", "qora-local://localhost/login", kUser, false, {}},
      {"local", "qora-local://localhost/__qora_desktop_server_settings__", kUser, false, {kSettings}},
      {"local", "qora-local://localhost/__qora_update__/install", kUser, false, {kInstall}},
      // Every non-local URL is of another origin in "local", the active server's pages included.
      {"local", "https://dalvor.example/dalvor/app/vantrel/", kUser, false,
       {open("https://dalvor.example/dalvor/app/vantrel/")}},
      {"local", "https://dalvor.example/__qora_desktop_server_settings__", kUser, false,
       {open("https://dalvor.example/__qora_desktop_server_settings__")}},
      {"local", "https://dalvor.example/__qora_update__/install", kUser, false,
       {open("https://dalvor.example/__qora_update__/install")}},
      // The http look-alike of the local pages comes from the network on this build.
      {"local", "http://qora-local.localhost/dalvor/local/vantrel/", kUser, false,
       {open("http://qora-local.localhost/dalvor/local/vantrel/")}},
      {"local", "http://qora-local.localhost/dalvor/local/vantrel/", kScript, false, {}},
      {"local", "http://qora-local.localhost/__qora_desktop_server_settings__", kUser, false,
       {open("http://qora-local.localhost/__qora_desktop_server_settings__")}},
      {"local", "http://qora-local.localhost/__qora_update__/install", kScript, false, {}},
      {"local", "about:blank", kScript, true, {}},

      // A pop-up belongs to its opener's origin.
      {"popup-1", "https://dalvor.example/agenda/", kUser, true, {}},
      {"popup-1", "https://dalvor.example/cloud/", kUser, false, {open("qora-team://open?path=%2Fcloud%2F")}},
      {"popup-1", "https://autre.example/", kUser, false, {open("https://autre.example/")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    offer_update();
    EXPECT_EQ(window(c.window)->submit_navigation(c.url, c.user_initiated), c.allowed);
    EXPECT_EQ(effects(), c.effects);
  }
}

// What WebKit calls a link click is one even when a script clicks the link: only the engine's
// user gesture (a click, a key press, an assistive technology's press) accepts an offer.
TEST_F(Policy, OnlyTheUsersGestureAcceptsAnOfferedUpdate) {
  struct Case {
    std::string window;
    platform::NavigationRequest request;
    Effects effects;
  };
  const std::string route = "https://dalvor.example/__qora_update__/install";
  const std::string local_route = "qora-local://localhost/__qora_update__/install";
  const std::vector<Case> cases{
      {"main", {route, kUser, false, false}, {}},
      {"main", {route, kScript, false, true}, {kInstall}},
      {"main", {route, kUser, false, true}, {kInstall}},
      {"main", {route, kUser, true, false}, {}},
      // A redirect keeps the gesture of the click that led to it: an ordinary link that the
      // server sends on to the route.
      {"main", {route, kUser, true, true}, {}},
      {"local", {local_route, kUser, false, false}, {}},
      {"local", {local_route, kUser, false, true}, {kInstall}},
      {"local", {local_route, kUser, true, true}, {}},
      {"popup-1", {route, kUser, false, false}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window + " " + c.request.url + (c.request.user_gesture ? " (gesture)" : ""));
    offer_update();
    EXPECT_FALSE(window(c.window)->options.on_navigation(c.request));
    EXPECT_EQ(effects(), c.effects);
  }
}

// The user's gesture accepts the offer on screen: with none pending, nothing starts, not even
// for an offer that a check finds a moment later.
TEST_F(Policy, WithoutAnOfferPendingTheInstallRouteStartsNothing) {
  const std::vector<std::function<bool()>> accepts{
      [&] { return window("main")->submit_navigation("https://dalvor.example/__qora_update__/install"); },
      [&] { return window("local")->submit_navigation("qora-local://localhost/__qora_update__/install"); },
      [&] {
        return on_settings_navigation(
            shell.app, {"qora-app://localhost/__qora_update__/install", kUser, false, true});
      },
  };
  for (const auto& accept : accepts) {
    EXPECT_FALSE(accept());
    offer_update();
    EXPECT_EQ(effects(), Effects{});
    std::lock_guard lock(shell.pending->mutex);
    shell.pending->update.reset();
  }
}

TEST_F(Policy, RedirectsPassThePolicyLikeAnyNavigation) {
  auto main = window("main");
  EXPECT_TRUE(main->submit_navigation("https://dalvor.example/dalvor/", kUser, true));
  EXPECT_FALSE(main->submit_navigation("https://sso.example/login", kUser, true));
  EXPECT_EQ(effects(), (Effects{open("https://sso.example/login"), kInstall}));
  EXPECT_FALSE(main->submit_navigation("https://sso.example/login", kScript, true));
  EXPECT_FALSE(main->submit_navigation("data:text/html,x", kUser, true));
  EXPECT_EQ(effects(), (Effects{kInstall}));
}

struct NewWindowCase {
  std::string window;
  std::string url;
  bool user_initiated;
  Effects effects;
};

std::ostream& operator<<(std::ostream& out, const NewWindowCase& c) {
  return out << c.window << " " << c.url << (c.user_initiated ? " (user)" : " (script)");
}

TEST_F(Policy, NewWindow) {
  const std::vector<NewWindowCase> cases{
      {"main", "https://dalvor.example/dalvor/app/vantrel/", kUser,
       {popup("https://dalvor.example/dalvor/app/vantrel/")}},
      {"main", "https://dalvor.example/", kUser, {popup("https://dalvor.example/")}},
      {"main", "https://dalvor.example/cloud/x?y=1#z", kUser, {open("qora-team://open?path=%2Fcloud%2Fx%3Fy%3D1")}},
      {"main", "https://dalvor.example/admin/", kUser, {open("https://dalvor.example/admin/")}},
      // No reserved route and no about:blank for new windows.
      {"main", "https://dalvor.example/__qora_desktop_server_settings__", kUser,
       {open("https://dalvor.example/__qora_desktop_server_settings__")}},
      {"main", "https://dalvor.example/__qora_update__/install", kUser,
       {open("https://dalvor.example/__qora_update__/install")}},
      {"main", "about:blank", kUser, {}},
      {"main", "https://autre.example/", kUser, {open("https://autre.example/")}},
      {"main", "mailto:contact@dalvor.example", kUser, {open("mailto:contact@dalvor.example")}},
      {"main", "data:text/html,x", kUser, {}},
      {"main", "qora-local://localhost/dalvor/local/vantrel/", kUser,
       {popup("qora-local://localhost/dalvor/local/vantrel/")}},
      {"main", "qora-local://localhost/login/x", kUser, {kSettings}},
      {"main", "qora-local://localhost/login", kUser, {}},
      {"main", "qora-local://localhost/static/x.js", kUser, {}},
      {"main", "not a url", kUser, {}},
      // A request the user did not start reaches nothing outside the page.
      {"main", "https://autre.example/", kScript, {}},
      {"main", "https://dalvor.example/dalvor/", kScript, {}},
      {"main", "qora-local://localhost/login/x", kScript, {}},

      {"local", "qora-local://localhost/dalvor/local/vantrel/nouveau/", kUser,
       {popup("qora-local://localhost/dalvor/local/vantrel/nouveau/")}},
      {"local", "https://dalvor.example/dalvor/", kUser, {open("https://dalvor.example/dalvor/")}},
      {"local", "http://qora-local.localhost/dalvor/local/vantrel/", kUser,
       {open("http://qora-local.localhost/dalvor/local/vantrel/")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    offer_update();
    const auto before = shell.app.labels();
    window(c.window)->options.on_new_window({c.url, c.user_initiated});
    // Nothing is built inside the engine's callback: pop-ups come from a task.
    EXPECT_EQ(shell.app.labels(), before);
    EXPECT_EQ(effects(), c.effects);
    // Remove the pop-up the case made, so that each case starts from the same windows.
    for (const auto& label : shell.app.labels()) {
      if (label != "popup-1" && label.starts_with("popup-")) (void)shell.app.fake_window(label)->destroy();
    }
    shell.app.take_log();
  }
}

TEST_F(Policy, APopupKeepsItsOpenersOrigin) {
  window("local")->options.on_new_window({"qora-local://localhost/dalvor/local/vantrel/ouvrir/", kUser});
  shell.app.drain();
  auto from_local = window("popup-2");
  EXPECT_TRUE(from_local->submit_navigation("qora-local://localhost/dalvor/local/vantrel/", kUser));
  EXPECT_FALSE(from_local->submit_navigation("https://dalvor.example/dalvor/", kUser));

  window("main")->options.on_new_window({"https://dalvor.example/agenda/", kUser});
  shell.app.drain();
  auto from_main = window("popup-3");
  EXPECT_TRUE(from_main->submit_navigation("https://dalvor.example/dalvor/", kUser));
}

TEST_F(Policy, APageLoadThatStartsClearsTheUnsavedMark) {
  auto local = window("local");
  files::set_window_modified(*shell.files, "local", true);
  local->options.on_page_load("local", platform::PageLoad::Finished);
  EXPECT_TRUE(files::window_is_modified(*shell.files, "local"));
  local->options.on_page_load("local", platform::PageLoad::Started);
  EXPECT_FALSE(files::window_is_modified(*shell.files, "local"));
}

TEST(PageLoadWithoutRegistry, DoesNothing) {
  fake::FakeApp app;
  on_page_load(app, "local", platform::PageLoad::Started);
  EXPECT_EQ(app.take_log(), Effects{});
}

TEST_F(Policy, Launcher) {
  struct Case {
    std::string url;
    bool allowed;
    Effects effects;
    bool gesture = false;
  };
  const std::vector<Case> cases{
      {"qora-app://localhost/index.html", true, {}},
      {"qora-app://localhost/assets/qora-mark.png", true, {}},
      // The launcher's host name under another scheme, or another host, is not the launcher.
      {"https://localhost/", false, {}},
      {"http://localhost:8080/index.html", false, {}},
      {"qora-app://evil.example/index.html", false, {}},
      {"qora-local://localhost/dalvor/local/vantrel/", false, {}},
      {"https://dalvor.example/", false, {}},
      {"about:blank", false, {}},
      {"not a url", false, {}},
      // The update banner's accept button: the user's gesture, on the launcher's own page.
      {"qora-app://localhost/__qora_update__/install", false, {kInstall}, true},
      {"qora-app://localhost/__qora_update__/install?x=1", false, {kInstall}, true},
      {"qora-app://localhost/__qora_update__/install", false, {}, false},
      {"https://dalvor.example/__qora_update__/install", false, {}, true},
      {"qora-app://evil.example/__qora_update__/install", false, {}, true},
      {"qora-local://localhost/__qora_update__/install", false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + (c.gesture ? " (gesture)" : ""));
    offer_update();
    EXPECT_EQ(on_settings_navigation(shell.app, {c.url, kUser, false, c.gesture}), c.allowed);
    EXPECT_EQ(effects(), c.effects);
  }
}

TEST(PathRules, CloudPaths) {
  for (const char* path : {"/cloud/", "/cloud/docs/a", "/collaboration/cloud", "/collaboration/cloud/"})
    EXPECT_TRUE(is_cloud_path(path)) << path;
  for (const char* path : {"/cloud", "/Cloud/", "/collaboration/cloud/api/x",
                           "/collaboration/cloud/file/1", "/collaboration/cloudx", "/"})
    EXPECT_FALSE(is_cloud_path(path)) << path;
}

TEST(PathRules, PlatformRoutes) {
  for (const char* path : {"/", "/dalvor/", "/collaboration/cloud/api/", "/cloud/x", "/prompt/",
                           "/agenda/", "/sceaux/", "/v/abc", "/login/", "/logout/",
                           "/session-locked/", "/invitation/accept/x", "/inscription/?outil=vantrel",
                           "/static/a.css", "/media/a.png", "/collaboration/cloud/file/1"})
    EXPECT_TRUE(is_platform_route(path)) << path;
  for (const char* path : {"", "/dalvor", "/v", "/admin/", "/collaboration/cloud/", "/invitation/",
                           "/LOGIN/", "//dalvor/"})
    EXPECT_FALSE(is_platform_route(path)) << path;
}

}  // namespace
