#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.hpp"

namespace qora::test {
namespace {

const std::string kRefused = std::string(lib::kLauncherOnly);
const std::string kNoUrl = std::string(lib::kCallerUrlUnavailable);

struct Caller {
  std::string label;
  std::string url;
  std::string refusal;  // empty: allowed
};

// Who may call the launcher's commands: the "settings" web view on the launcher's own origin,
// and nothing else.
const std::vector<Caller> kCallers = {
    {"settings", "qora-app://localhost/index.html", ""},
    {"settings", "qora-app://localhost/", ""},
    {"settings", "qora-app://localhost/index.html?view=1#servers", ""},
    {"settings", "QORA-APP://localhost/index.html", ""},  // schemes are case-insensitive
    // The launcher window after it was navigated elsewhere.
    {"settings", "https://dalvor.example.org/dalvor/app/vantrel/", kRefused},
    {"settings", "qora-local://localhost/dalvor/local/vantrel/", kRefused},
    // Other hosts and ports of the launcher's scheme, and look-alike hosts.
    {"settings", "qora-app://localhost:8080/index.html", kRefused},
    {"settings", "qora-app://evil.example/index.html", kRefused},
    {"settings", "qora-app://localhost.evil.example/index.html", kRefused},
    {"settings", "qora-app://LOCALHOST/index.html", kRefused},
    {"settings", "qora-app:/localhost/index.html", kRefused},
    {"settings", "qora-app:localhost", kRefused},
    // The http and https forms under which other frameworks serve their local pages are not
    // this build's launcher.
    {"settings", "http://localhost/index.html", kRefused},
    {"settings", "https://localhost/index.html", kRefused},
    {"settings", "https://qora-app.localhost/index.html", kRefused},
    {"settings", "http://qora-app.localhost/index.html", kRefused},
    // Text that is no URL at all.
    {"settings", "qora-app://local host/index.html", kRefused},
    {"settings", "index.html", kRefused},
    // Every other window, even on the launcher's origin.
    {"main", "qora-app://localhost/index.html", kRefused},
    {"local", "qora-app://localhost/index.html", kRefused},
    {"popup-1", "qora-app://localhost/index.html", kRefused},
    {"Settings", "qora-app://localhost/index.html", kRefused},
    {"settings ", "qora-app://localhost/index.html", kRefused},
    {"", "qora-app://localhost/index.html", kRefused},
    // A web view that has not committed a page yet has no URL to judge it by.
    {"settings", "", kNoUrl},
    {"main", "", kNoUrl},
};

TEST(RequireSettingsWindow, AllowsOnlyTheLauncherWindowOnTheLauncherOrigin) {
  for (const auto& caller : kCallers) {
    platform::CommandCall call{caller.label, caller.url, "desktop_state"};
    const Status allowed = lib::require_settings_window(call);
    EXPECT_EQ(allowed.ok() ? "" : allowed.error_text(), caller.refusal)
        << caller.label << " @ " << caller.url;
  }
}

class GuardedDispatch : public CommandTest {};

TEST_F(GuardedDispatch, EveryCommandAnswersARefusedCallerWithTheGuardText) {
  const std::vector<std::pair<std::string, nlohmann::json>> commands = {
      {"desktop_state", nlohmann::json::object()},
      {"check_active", nlohmann::json::object()},
      {"probe_server", {{"address", "a.example"}}},
      {"save_server", {{"address", "a.example"}, {"label", "A"}}},
      {"select_server", {{"url", "https://a.example/"}}},
      {"remove_server", {{"url", "https://a.example/"}}},
      {"set_auto_open", {{"enabled", false}}},
      {"open_platform", {{"target", "home"}}},
      {"module_info", nlohmann::json::object()},
      {"open_signup", nlohmann::json::object()},
      {"open_local", nlohmann::json::object()},
  };
  store({1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}});
  const shell::Settings before = live();
  context.public_server = "https://public.example/";

  for (const auto& [command, args] : commands) {
    for (const char* label : {"main", "local", "popup-3"}) {
      EXPECT_EQ(rejected(call(command, args, label, kLauncherUrl)), kRefused)
          << command << " from " << label;
    }
    EXPECT_EQ(rejected(call(command, args, "settings", "https://a.example/dalvor/app/vantrel/")),
              kRefused)
        << command;
    EXPECT_EQ(rejected(call(command, args, "settings", "http://localhost/index.html")), kRefused)
        << command;
  }
  // Refused calls changed nothing: no probe, no window, no saved file.
  EXPECT_TRUE(probe.asked.empty());
  EXPECT_TRUE(app.labels().empty());
  EXPECT_TRUE(app.opener_fake.opened.empty());
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(file_written());
}

}  // namespace
}  // namespace qora::test
