/*
 * Tests for the server-list commands check_active, probe_server, select_server, remove_server and
 * set_auto_open, each starting from three saved profiles with a.example active. Probing commands
 * reply with a diagnostic, and setters reply with the desktop state right after their change. A
 * refused input writes nothing. A failed write is rejected with kConfigDirUnavailable while the
 * change stays in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.hpp"
#include "probe/diagnostic_json.hpp"
#include "shell/server_address.hpp"

namespace qora::test {
namespace {

using nlohmann::json;

class ServerList : public CommandTest {
 protected:
  ServerList() {
    // a.example is active and carries the stamp 10, the latency 5 and the last-opened time 100, so
    // later tests can see which fields change; b uses the non-default port 8443.
    store({1,
           "https://a.example/",
           true,
           {profile("https://a.example/", "A", 10, 5, 100), profile("https://b.example:8443/", "B"),
            profile("https://c.example/", "C")},
           {}});
  }
  // The state reply of a setter, which must be the state right after its change.
  void expect_state_reply(const std::shared_ptr<fake::RecordingReply>& reply) {
    // Builds the expected text from live() after the call, so it checks that the reply reflects
    // the change and not the state before it.
    EXPECT_EQ(resolved(reply), lib::desktop_state_json(lib::build_desktop_state(app, live())));
  }
};

// check_active ---------------------------------------------------------------------------------

TEST_F(ServerList, CheckActiveStampsOnlyTheProbedProfileAndSavesIt) {
  // check_active probes the active server with a 5 second limit and replies with the diagnostic
  // alone. It then restamps the time and latency 250 on a while keeping its last-opened time 100,
  // and leaves b untouched.
  app.now = 1'720'000'000;
  probe.answer = [](const url::Url& server) { return working_server(server.href(), 250); };
  const auto reply = call("check_active");
  EXPECT_EQ(resolved(reply), probe::diagnostic_json(working_server("https://a.example/", 250)));
  EXPECT_EQ(probe.asked,
            (std::vector<ScriptedProbe::Asked>{{"https://a.example/", std::chrono::seconds(5)}}));
  const auto servers = live().servers;
  EXPECT_EQ(servers[0], profile("https://a.example/", "A", 1'720'000'000, 250, 100));
  EXPECT_EQ(servers[1], profile("https://b.example:8443/", "B"));
  EXPECT_EQ(on_disk(), live());
}

TEST_F(ServerList, CheckActiveStampsTheProbedServerEvenWhenAnotherBecameActiveMeanwhile) {
  // The probe callback switches the active server to c in the middle of the probe, which also
  // requires that no settings lock is held while probing. The stamp still lands on a, the server
  // that was probed, and c keeps latency 0.
  probe.answer = [this](const url::Url& server) {
    EXPECT_EQ(resolved(call("select_server", {{"url", "https://c.example/"}})).empty(), false);
    return working_server(server.href(), 77);
  };
  resolved(call("check_active"));
  EXPECT_EQ(live().active, "https://c.example/");
  EXPECT_EQ(live().servers[0].last_latency_ms, 77u);
  EXPECT_EQ(live().servers[2].last_latency_ms, 0u);
}

TEST_F(ServerList, CheckActiveOfAServerThatDoesNotFullyAnswerStoresNothing) {
  // A backend-down answer is not a full answer: a keeps its old stamp and no file is written.
  probe.answer = [](const url::Url& server) { return backend_down(server.href()); };
  EXPECT_EQ(resolved(call("check_active")),
            probe::diagnostic_json(backend_down("https://a.example/")));
  EXPECT_EQ(live().servers[0], profile("https://a.example/", "A", 10, 5, 100));
  EXPECT_FALSE(file_written());
}

TEST_F(ServerList, CheckActiveWritesTheFileEvenWhenNoProfileMatches) {
  // The active URL matches no profile, so nothing is stamped, but the file is still written.
  store({1, "https://gone.example/", true, {profile("https://a.example/", "A")}, {}});
  resolved(call("check_active"));
  EXPECT_EQ(live().servers[0], profile("https://a.example/", "A"));
  EXPECT_TRUE(file_written());
}

TEST_F(ServerList, CheckActiveWithoutAnActiveServerFailsWithoutProbing) {
  // Empty settings give kNoServerYet; a stored http active URL fails normalisation with
  // kAddressNotHttps; neither reaches the probe.
  store({});
  EXPECT_EQ(rejected(call("check_active")), shell::kNoServerYet);
  store({1, "http://old.example/", true, {}, {}});
  EXPECT_EQ(rejected(call("check_active")), shell::kAddressNotHttps);
  EXPECT_TRUE(probe.asked.empty());
}

TEST_F(ServerList, CheckActiveAnswersEvenWhenTheStampCannotBeSaved) {
  // The write fails but the diagnostic is still resolved, and the 42 ms stamp stays in memory.
  break_saves();
  EXPECT_EQ(resolved(call("check_active")),
            probe::diagnostic_json(working_server("https://a.example/")));
  EXPECT_EQ(live().servers[0].last_latency_ms, 42u);  // kept in memory for the next save
}

// probe_server ---------------------------------------------------------------------------------

TEST_F(ServerList, ProbeServerTestsTheNormalisedAddressAndStoresNothing) {
  EXPECT_EQ(resolved(call("probe_server", {{"address", "new.example"}})),
            probe::diagnostic_json(working_server("https://new.example/")));
  EXPECT_EQ(
      probe.asked,
      (std::vector<ScriptedProbe::Asked>{{"https://new.example/", std::chrono::seconds(10)}}));
  EXPECT_EQ(live().servers.size(), 3u);
  EXPECT_FALSE(file_written());
}

TEST_F(ServerList, ProbeServerAnswersAnAddressThatDoesNotNormaliseAsAFailedDiagnostic) {
  // An address that fails normalisation is not rejected. It resolves to a diagnostic whose url is
  // the input as received, spaces included, and whose message is the normalisation error text, all
  // without probing.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"", shell::kAddressEmpty},
      {"  http://a.example/ ", shell::kAddressNotHttps},
      {"https://a.example/#x", shell::kAddressNotHttps},
  };
  for (const auto& [address, text] : cases) {
    probe::Diagnostic expected;
    expected.url = address;  // as received, untrimmed
    expected.message = std::string(text);
    EXPECT_EQ(resolved(call("probe_server", {{"address", address}})),
              probe::diagnostic_json(expected));
  }
  EXPECT_TRUE(probe.asked.empty());
}

// select_server --------------------------------------------------------------------------------

TEST_F(ServerList, SelectServerMakesASavedServerActiveWithoutReordering) {
  // The URL without a trailing slash normalises to the stored b entry. Unlike save_server,
  // selecting leaves the order alone, so a stays at the head.
  const auto reply = call("select_server", {{"url", "https://b.example:8443"}});
  EXPECT_EQ(live().active, "https://b.example:8443/");
  EXPECT_EQ(live().servers[0].url, "https://a.example/");
  EXPECT_EQ(on_disk(), live());
  expect_state_reply(reply);
}

TEST_F(ServerList, SelectServerRefusalsLeaveTheActiveServer) {
  // An unknown but valid URL gets kUnknownServer, while bad addresses get their normalisation
  // error; each refusal keeps a active and writes nothing.
  EXPECT_EQ(rejected(call("select_server", {{"url", "https://unknown.example/"}})),
            lib::kUnknownServer);
  EXPECT_EQ(rejected(call("select_server", {{"url", "http://b.example:8443/"}})),
            shell::kAddressNotHttps);
  EXPECT_EQ(rejected(call("select_server", {{"url", ""}})), shell::kAddressEmpty);
  EXPECT_EQ(live().active, "https://a.example/");
  EXPECT_FALSE(file_written());
}

TEST_F(ServerList, SelectServerReportsAFailedSave) {
  break_saves();
  EXPECT_EQ(rejected(call("select_server", {{"url", "c.example"}})), shell::kConfigDirUnavailable);
  EXPECT_EQ(live().active, "https://c.example/");
}

// remove_server --------------------------------------------------------------------------------

TEST_F(ServerList, RemovingTheActiveServerHandsActiveToTheNewHead) {
  // "A.example" is normalised before matching. Removing the active server passes the active role
  // to the new head, b.
  const auto reply = call("remove_server", {{"url", "A.example"}});
  EXPECT_EQ(live().active, "https://b.example:8443/");
  EXPECT_EQ(live().servers.size(), 2u);
  EXPECT_EQ(on_disk(), live());
  expect_state_reply(reply);
}

TEST_F(ServerList, RemovingAnotherServerKeepsTheActiveOne) {
  resolved(call("remove_server", {{"url", "https://c.example/"}}));
  EXPECT_EQ(live().active, "https://a.example/");
  EXPECT_EQ(live().servers.size(), 2u);
}

// With the only profile gone, the reply's state has an empty active URL and an empty server array.
TEST_F(ServerList, RemovingTheLastServerLeavesNoActiveOne) {
  store({1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}});
  const json state = json::parse(resolved(call("remove_server", {{"url", "https://a.example/"}})));
  EXPECT_EQ(state["active"], "");
  EXPECT_EQ(state["servers"], json::array());
  EXPECT_EQ(on_disk(), live());
}

TEST_F(ServerList, AnEntryThatNoLongerNormalisesIsRemovedByItsStoredText) {
  // The stored http entry cannot be normalised, so removal matches its exact stored text. The
  // active role then falls to the remaining head, a.
  store({1,
         "http://legacy.example/",
         true,
         {profile("http://legacy.example/", "Old"), profile("https://a.example/", "A")},
         {}});
  resolved(call("remove_server", {{"url", "http://legacy.example/"}}));
  EXPECT_EQ(live().servers,
            (std::vector<shell::ServerProfile>{profile("https://a.example/", "A")}));
  EXPECT_EQ(live().active, "https://a.example/");
}

TEST_F(ServerList, RemovingAnUnknownServerChangesNothingButStillSaves) {
  const shell::Settings before = live();
  // The unknown URL matches nothing, yet a write still happens; the file equals the unchanged
  // settings.
  resolved(call("remove_server", {{"url", "https://unknown.example/"}}));
  EXPECT_EQ(live(), before);
  EXPECT_EQ(on_disk(), before);
}

TEST_F(ServerList, RemoveServerReportsAFailedSave) {
  break_saves();
  // The removal stays in memory, leaving two profiles, even though the write failed.
  EXPECT_EQ(rejected(call("remove_server", {{"url", "https://c.example/"}})),
            shell::kConfigDirUnavailable);
  EXPECT_EQ(live().servers.size(), 2u);
}

// set_auto_open --------------------------------------------------------------------------------

TEST_F(ServerList, SetAutoOpenSavesTheSwitch) {
  // The state reply carries the new auto_open value as well as matching live().
  auto reply = call("set_auto_open", {{"enabled", false}});
  EXPECT_FALSE(live().auto_open);
  EXPECT_FALSE(on_disk().auto_open);
  expect_state_reply(reply);
  EXPECT_EQ(json::parse(resolved(reply))["auto_open"], false);

  resolved(call("set_auto_open", {{"enabled", true}}));
  EXPECT_TRUE(on_disk().auto_open);
}

TEST_F(ServerList, SetAutoOpenReportsAFailedSave) {
  break_saves();
  EXPECT_EQ(rejected(call("set_auto_open", {{"enabled", false}})), shell::kConfigDirUnavailable);
  EXPECT_FALSE(live().auto_open);
}

}  // namespace
}  // namespace qora::test
