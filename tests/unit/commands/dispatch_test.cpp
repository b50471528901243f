/*
 * Exercises the launcher's command dispatch through the fixture: which names it accepts, the order
 * in which argument errors, a missing application state and the caller guard are answered, and
 * which commands answer at once versus from a queued task. dispatch_command returns false for a
 * name it does not know and leaves the reply unanswered. launcher_command_handler wraps it and
 * answers such names with kUnknownCommand. Tests compare the live settings, the probe log, the
 * window labels and the settings file before and after, to show that refused calls leave no trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.hpp"

namespace qora::test {
namespace {

using nlohmann::json;

class Dispatch : public CommandTest {};

TEST_F(Dispatch, NamesOutsideTheSetAreLeftUnansweredAndTheHandlerCallsThemUnknown) {
  // Near misses of real names: another name, a case change, a trailing space, the empty name and
  // an extra underscore. Matching is exact.
  for (const char* name : {"desktop_stat", "Desktop_state", "desktop_state ", "", "open_sign_up"}) {
    auto reply = std::make_shared<fake::RecordingReply>();
    // False means the dispatcher took no ownership of the reply, and it stays unanswered even
    // after the queued work is drained.
    EXPECT_FALSE(lib::dispatch_command(app, {"settings", kLauncherUrl, name}, reply, context))
        << name;
    app.drain();
    EXPECT_EQ(reply->answers, 0) << name;

    auto handled = std::make_shared<fake::RecordingReply>();
    // The handler answers exactly once, with the unknown-command text, even where dispatch
    // declined.
    lib::launcher_command_handler(context)(app, {"settings", kLauncherUrl, name}, handled);
    app.drain();
    EXPECT_EQ(handled->answers, 1);
    EXPECT_EQ(handled->rejected, std::string(lib::kUnknownCommand)) << name;
  }
}

TEST_F(Dispatch, TheHandlerPassesKnownNamesToTheCommands) {
  auto reply = std::make_shared<fake::RecordingReply>();
  // module_info runs inline, so it is answered with no drain.
  lib::launcher_command_handler(context)(app, {"settings", kLauncherUrl, "module_info"}, reply);
  EXPECT_EQ(reply->answers, 1);
  EXPECT_TRUE(reply->resolved.has_value());
}

struct BadArguments {
  std::string command;
  json args;
  std::string text;
};

// Arguments are judged before the caller: each call below comes from the platform window, and
// still gets the argument's text rather than the guard's.
TEST_F(Dispatch, ArgumentErrorsAreAnsweredBeforeTheGuardAndChangeNothing) {
  const std::string missing = std::string(lib::kMissingArgument);
  const std::string wrong = std::string(lib::kWrongArgumentType);
  // A key that is absent gives the missing text, and a present key of the wrong JSON type, null
  // included, gives the wrong-type text. Arguments sent as an array carry no keys, so they count
  // as missing.
  const std::vector<BadArguments> cases = {
      {"probe_server", json::object(), missing + "address."},
      {"probe_server", {{"address", 5}}, wrong + "address."},
      {"probe_server", {{"address", nullptr}}, wrong + "address."},
      {"save_server", json::object(), missing + "address."},
      {"save_server", {{"label", "A"}}, missing + "address."},
      {"save_server", {{"address", nullptr}, {"label", "A"}}, wrong + "address."},
      {"save_server", {{"address", "a.example"}, {"label", 3}}, wrong + "label."},
      {"save_server", {{"address", "a.example"}, {"label", json::array()}}, wrong + "label."},
      {"select_server", json::object(), missing + "url."},
      {"select_server", {{"url", true}}, wrong + "url."},
      {"select_server", json::array({"https://a.example/"}), missing + "url."},
      {"remove_server", {{"url", nullptr}}, wrong + "url."},
      {"remove_server", {{"address", "https://a.example/"}}, missing + "url."},
      {"set_auto_open", json::object(), missing + "enabled."},
      {"set_auto_open", {{"enabled", "true"}}, wrong + "enabled."},
      {"set_auto_open", {{"enabled", 0}}, wrong + "enabled."},
      {"set_auto_open", {{"enabled", nullptr}}, wrong + "enabled."},
      {"open_platform", {{"target", 7}}, wrong + "target."},
      {"open_platform", {{"target", json::object()}}, wrong + "target."},
  };
  // A stored server gives the commands something to act on, so the checks after the loop show they
  // acted on nothing.
  store({1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}});
  const shell::Settings before = live();

  for (const auto& c : cases) {
    // The "main" window on a platform page would be refused by the guard, but still gets the
    // argument text. The second call comes from the launcher and gets the same text.
    EXPECT_EQ(rejected(call(c.command, c.args, "main", "https://a.example/dalvor/app/vantrel/")),
              c.text)
        << c.command << " " << c.args.dump();
    EXPECT_EQ(rejected(call(c.command, c.args)), c.text) << c.command << " " << c.args.dump();
  }
  // No probe, window, settings change or saved file followed any of these calls.
  EXPECT_TRUE(probe.asked.empty());
  EXPECT_TRUE(app.labels().empty());
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(file_written());
}

TEST_F(Dispatch, WithoutTheApplicationStateTheCommandsThatNeedItAnswerBeforeTheGuard) {
  // The bare app never had an AppState registered under "AppState", unlike the fixture's app.
  fake::FakeApp bare;
  const std::string text = std::string(lib::kStateUnavailable);
  for (const char* name : {"desktop_state", "check_active", "save_server", "select_server",
                           "remove_server", "set_auto_open"}) {
    auto reply = std::make_shared<fake::RecordingReply>();
    // The arguments carry every key the listed commands read, so only the missing state can fail
    // them.
    json args = {{"address", "a.example"}, {"url", "https://a.example/"}, {"enabled", true}};
    // The caller is the "main" window, so a state-unavailable answer shows this check runs before
    // the guard.
    lib::dispatch_command(bare, {"main", "https://a.example/", name, args}, reply, context);
    bare.drain();
    EXPECT_EQ(reply->rejected, text) << name;
  }
  // The others do not read it.
  auto reply = std::make_shared<fake::RecordingReply>();
  // module_info does not read the state, so it resolves even on the bare app.
  lib::dispatch_command(bare, {"settings", kLauncherUrl, "module_info"}, reply, context);
  EXPECT_TRUE(reply->resolved.has_value());
}

TEST_F(Dispatch, InlineCommandsAnswerAtOnceAndTheNetworkCommandsOnlyWhenTheirTaskRuns) {
  store({1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}});
  // remove_server of an unknown server still answers inline.
  const std::vector<std::pair<std::string, json>> inline_commands = {
      {"desktop_state", json::object()},      {"select_server", {{"url", "https://a.example/"}}},
      {"set_auto_open", {{"enabled", true}}}, {"remove_server", {{"url", "https://gone.example/"}}},
      {"module_info", json::object()},        {"open_signup", json::object()},
  };
  for (const auto& [name, args] : inline_commands) {
    // send does not drain, so one answer here shows the command replied during dispatch.
    EXPECT_EQ(send(name, args)->answers, 1) << name;
  }

  const std::vector<std::pair<std::string, json>> tasks = {
      {"check_active", json::object()},
      {"probe_server", {{"address", "b.example"}}},
      {"save_server", {{"address", "b.example"}}},
      // Even an argument error waits for the task: the task takes the arguments itself.
      {"save_server", json::object()},
  };
  std::vector<std::shared_ptr<fake::RecordingReply>> replies;
  for (const auto& [name, args] : tasks) replies.push_back(send(name, args));
  for (const auto& reply : replies) EXPECT_EQ(reply->answers, 0);
  EXPECT_TRUE(probe.asked.empty());

  app.drain();
  for (const auto& reply : replies) EXPECT_EQ(reply->answers, 1);
  // Three probes for four tasks: the save without an address is rejected before any probe.
  EXPECT_EQ(probe.asked.size(), 3u);
}

}  // namespace
}  // namespace qora::test
