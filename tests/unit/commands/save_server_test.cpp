/*
 * Tests for the save_server command, run through the CommandTest fixture: tests seed the settings
 * with store, script the probe's answer or the clock, call the command, then compare the in-memory
 * settings (live) with the written file (on_disk). An address is normalised to an https URL and
 * checked before any probe. A server that does not fully answer changes nothing. A working one
 * goes to the head of a list capped at twelve and becomes active. The reply joins the probe's
 * diagnostic with the desktop state after the save.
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

class SaveServer : public CommandTest {
 protected:
  // Builds the arguments, leaving the label key out when no label is given, and parses the
  // resolved reply as JSON so tests can read its diagnostic and state fields.
  json save(const std::string& address, std::optional<std::string> label = std::nullopt) {
    json args = {{"address", address}};
    if (label) args["label"] = *label;
    return json::parse(resolved(call("save_server", args)));
  }
  // The saved URLs in list order, head first, which is the order the tests assert on.
  std::vector<std::string> urls() {
    std::vector<std::string> out;
    for (const auto& p : live().servers) out.push_back(p.url);
    return out;
  }
};

TEST_F(SaveServer, AWorkingServerGoesToTheHeadBecomesActiveAndIsSaved) {
  app.now = 1'710'000'000;
  const auto reply =
      call("save_server", {{"address", " Dalvor.Example.org "}, {"label", "Si\u00e8ge"}});
  // Profile fields in order: URL, label, the save time taken from app.now, the latency 42 the
  // default working answer gives, and a last-opened time of 0 because the server was never opened.
  const shell::ServerProfile saved{"https://dalvor.example.org/", "Si\u00e8ge", 1'710'000'000, 42,
                                   0};
  const shell::Settings expected{1, "https://dalvor.example.org/", true, {saved}, {}};
  EXPECT_EQ(live(), expected);
  EXPECT_EQ(on_disk(), expected);
  // save_server probes exactly once, with a 10 second limit; check_active uses 5 seconds.
  EXPECT_EQ(probe.asked, (std::vector<ScriptedProbe::Asked>{
                             {"https://dalvor.example.org/", std::chrono::seconds(10)}}));
  // The reply carries the probe's diagnostic and the state right after the save.
  const std::string text = resolved(reply);
  // The expected text is an exact concatenation, so both the key order (diagnostic before state)
  // and the state built from the settings after the save are pinned.
  EXPECT_EQ(text, R"({"diagnostic":)" +
                      probe::diagnostic_json(working_server("https://dalvor.example.org/")) +
                      R"(,"state":)" +
                      lib::desktop_state_json(lib::build_desktop_state(app, expected)) + "}");
}

// Re-saving a known server replaces its label and restamps its time and latency, but keeps its
// last-opened time of 1'600'000'000; the other entries keep their relative order b, c.
TEST_F(SaveServer, SavingAKnownServerAgainMovesItToTheHeadAndKeepsWhenItWasOpened) {
  store({1,
         "https://b.example/",
         true,
         {profile("https://b.example/", "B", 10, 5, 0),
          profile("https://a.example/", "Ancien", 20, 7, 1'600'000'000),
          profile("https://c.example/", "C")},
         {}});
  app.now = 1'710'000'000;
  save("A.example/", "Nouveau");
  const auto servers = live().servers;
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0], profile("https://a.example/", "Nouveau", 1'710'000'000, 42, 1'600'000'000));
  EXPECT_EQ(servers[1].url, "https://b.example/");
  EXPECT_EQ(servers[2].url, "https://c.example/");
  EXPECT_EQ(live().active, "https://a.example/");
  EXPECT_EQ(on_disk(), live());
}

TEST_F(SaveServer, DuplicatesOfTheSavedUrlAreAllRemoved) {
  store({1,
         "",
         true,
         {profile("https://a.example/", "A1", 0, 0, 111), profile("https://b.example/"),
          profile("https://a.example/", "A2", 0, 0, 222)},
         {}});
  // The address has no trailing slash yet still matches both a.example entries once normalised;
  // the two collapse into one head entry.
  save("https://a.example");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  EXPECT_EQ(live().servers[0].last_opened, 111u);  // the first of the duplicates
}

// Every new save goes to the head, so after thirteen saves s1 is at the tail and falls off the
// twelve-entry cap.
TEST_F(SaveServer, TheThirteenthServerPushesOutTheOldestSave) {
  std::vector<std::string> expected;
  for (int i = 1; i <= 13; ++i) {
    const std::string host = "s" + std::to_string(i) + ".example";
    save(host);
    expected.insert(expected.begin(), "https://" + host + "/");
  }
  // Keeps s13 down to s2, the twelve newest.
  expected.resize(12);
  EXPECT_EQ(urls(), expected);
  EXPECT_EQ(urls().back(), "https://s2.example/");
  EXPECT_EQ(live().active, "https://s13.example/");
  EXPECT_EQ(on_disk().servers.size(), 12u);

  // Saving one of the twelve again does not drop anything.
  save("s5.example");
  EXPECT_EQ(urls().size(), 12u);
  EXPECT_EQ(urls().front(), "https://s5.example/");
  EXPECT_EQ(urls().back(), "https://s2.example/");
}

TEST_F(SaveServer, LabelsAreTrimmedCutToSixtyCharactersOrTakenFromTheAddress) {
  const std::string sixty_accented = [] {
    std::string text;
    // Each pair is two characters of two and three bytes, so thirty pairs make 60 characters but
    // 150 bytes; the cases below show the limit counts characters, not bytes.
    for (int i = 0; i < 30; ++i) text += "\u00e9\u2019";  // two- and three-byte characters
    return text;
  }();
  struct Case {
    std::string address;
    json label;
    std::string stored;
  };
  // A label made only of white space falls back to the address host, and this includes no-break
  // and ideographic spaces. A null label does the same. A non-default port stays in the fallback,
  // while the default 443 is dropped.
  const std::vector<Case> cases = {
      {"a.example", sixty_accented + "x", sixty_accented},
      {"a.example", sixty_accented, sixty_accented},
      {"a.example", std::string(61, 'L'), std::string(60, 'L')},
      // Cut after trimming; the cut itself is not trimmed again.
      {"a.example", "  " + std::string(59, 'L') + " tail  ", std::string(59, 'L') + " "},
      {"a.example", "  Si\u00e8ge \u2014 prod \t", "Si\u00e8ge \u2014 prod"},
      {"a.example", "\u00a0\u3000", "a.example"},
      {"a.example", "   ", "a.example"},
      {"a.example", "", "a.example"},
      {"a.example", nullptr, "a.example"},
      {"a.example:8443", "", "a.example:8443"},
      {"https://a.example:443/", "", "a.example"},
  };
  // Each call saves on top of the last, so the case's label is always read from the head entry.
  for (const auto& c : cases) {
    json args = {{"address", c.address}, {"label", c.label}};
    resolved(call("save_server", args));
    EXPECT_EQ(live().servers.front().label, c.stored) << c.label.dump();
    EXPECT_EQ(on_disk().servers.front().label, c.stored) << c.label.dump();
  }
  // Absent is the same as empty.
  resolved(call("save_server", {{"address", "z.example"}}));
  EXPECT_EQ(live().servers.front().label, "z.example");
}

TEST_F(SaveServer, APartialAnswerIsRepliedWithTheUnchangedStateAndNothingStored) {
  store({1, "https://a.example/", true, {profile("https://a.example/", "A")}, {}});
  for (auto answer :
       {backend_down("https://b.example/"),
        probe::failed_diagnostic("https://b.example/", std::string(probe::kUnreachable))}) {
    // Both answers are non-working: a reachable server whose backend is down, and an unreachable
    // one.
    probe.answer = [answer](const url::Url&) { return answer; };
    const json reply = save("b.example", "B");
    EXPECT_EQ(reply["diagnostic"], json::parse(probe::diagnostic_json(answer)));
    EXPECT_EQ(reply["state"]["active"], "https://a.example/");
    // The state in the reply is the unchanged one, still holding only the seeded a.example.
    EXPECT_EQ(reply["state"]["servers"].size(), 1u);
  }
  EXPECT_EQ(live().active, "https://a.example/");
  EXPECT_FALSE(file_written());
}

TEST_F(SaveServer, AnAddressThatDoesNotNormaliseIsRefusedWithoutProbing) {
  // A plain http scheme and a query are both refused with kAddressNotHttps. Blank input gets
  // kAddressEmpty and a space in the host gets kAddressInvalid, all before any probe.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"http://a.example/", shell::kAddressNotHttps},
      {"https://a.example/?x=1", shell::kAddressNotHttps},
      {"   ", shell::kAddressEmpty},
      {"https://a b.example/", shell::kAddressInvalid},
  };
  for (const auto& [address, text] : cases) {
    EXPECT_EQ(rejected(call("save_server", {{"address", address}, {"label", "X"}})), text)
        << address;
  }
  EXPECT_TRUE(probe.asked.empty());
  EXPECT_FALSE(file_written());
}

TEST_F(SaveServer, AFailedSaveIsReportedAndTheChangeStaysInMemory) {
  break_saves();
  // A failed write is reported as a rejection, yet the new active server and profile remain in
  // memory.
  EXPECT_EQ(rejected(call("save_server", {{"address", "a.example"}})),
            shell::kConfigDirUnavailable);
  EXPECT_EQ(live().active, "https://a.example/");
  ASSERT_EQ(live().servers.size(), 1u);
}

TEST_F(SaveServer, NoLockIsHeldWhileTheServerIsProbed) {
  probe.answer = [this](const url::Url& server) {
    // The probe runs inside the command, so try_lock can succeed only if the command released
    // settings_mutex before probing; the unlock gives it back.
    EXPECT_TRUE(state->settings_mutex.try_lock());
    state->settings_mutex.unlock();
    return working_server(server.href());
  };
  resolved(call("save_server", {{"address", "a.example"}}));
}

}  // namespace
}  // namespace qora::test
