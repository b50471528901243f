/*
 * Checks the exact JSON text of the replies, so key order, server order and escaping all count.
 * desktop_state is built from the stored settings plus the fake's windows and resource files.
 * module_info lists the page table and the offered public server. save_server_reply_json nests a
 * diagnostic and a desktop state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "command_fixture.hpp"
#include "lib/desktop_state.hpp"

namespace qora::test {
namespace {

class Replies : public CommandTest {};

TEST_F(Replies, DesktopStateWithNothingSavedOrOpen) {
  // The fixture's empty state gives no active server, auto_open true and an empty server list.
  EXPECT_EQ(resolved(call("desktop_state")),
            R"({"active":"","auto_open":true,"servers":[],"version":"0.1.0","os":"linux",)"
            R"("platform_open":false,"local_available":false,"local_open":false})");
}

TEST_F(Replies, DesktopStateListsTheServersInStoredOrderWithTheirKeysInFileOrder) {
  // The servers are stored b before a, and the reply keeps that order rather than sorting them.
  store({1,
         "https://b.example/",
         false,
         {profile("https://b.example/", "Si\u00e8ge \u2014 \"prod\"", 1'700'000'000, 87,
                  1'690'000'000),
          profile("https://a.example:8443/", "", 0, 0, 0)},
         {}});
  // Quotes in a label are escaped as \", while the accented letter and the dash pass through as
  // raw UTF-8.
  EXPECT_EQ(resolved(call("desktop_state")),
            R"({"active":"https://b.example/","auto_open":false,"servers":[)"
            R"({"url":"https://b.example/","label":"Si)"
            "\u00e8ge \u2014 "
            R"(\"prod\"","last_ok":1700000000,"last_latency_ms":87,"last_opened":1690000000},)"
            R"({"url":"https://a.example:8443/","label":"","last_ok":0,"last_latency_ms":0,)"
            R"("last_opened":0}],"version":"0.1.0","os":"linux","platform_open":false,)"
            R"("local_available":false,"local_open":false})");
}

TEST_F(Replies, HiddenWindowsStillCountAsOpenAndTheOfflinePagesAreLookedFor) {
  platform::WindowOptions main;
  main.label = "main";
  main.url = "https://a.example/dalvor/app/vantrel/";
  // A hidden window still counts as open, because the state asks whether the window exists, not
  // whether it is shown.
  main.visible = false;
  ASSERT_TRUE(app.build_window(main).ok());
  // Called directly with empty settings, so only the window flags and the resource check vary.
  auto state = lib::build_desktop_state(app, shell::Settings{});
  EXPECT_TRUE(state.platform_open);
  EXPECT_FALSE(state.local_open);
  EXPECT_FALSE(state.local_available);

  std::filesystem::create_directories(app.resources / "standalone" / "pages");
  std::ofstream(app.resources / "standalone" / "pages" / "home.html") << "<!doctype html>";
  platform::WindowOptions local;
  local.label = "local";
  local.url = "qora-local://localhost/dalvor/local/vantrel/";
  ASSERT_TRUE(app.build_window(local).ok());
  state = lib::build_desktop_state(app, shell::Settings{});
  EXPECT_TRUE(state.local_available);
  EXPECT_TRUE(state.local_open);
}

TEST_F(Replies, ModuleInfoWithoutAPublicServer) {
  // The public server in the fixture is "", so open_server is null. The page list holds [id,
  // title] pairs, and ids such as "seals" that open_platform accepts do not appear in it.
  EXPECT_EQ(resolved(call("module_info")),
            R"({"name":"QORA Vantrel","start":"/dalvor/app/","pages":[)"
            R"(["home","Accueil et mod)"
            "\u00e8"
            R"j(les"],["sheet","Nouveau classeur (QORA Vantrel)"],)j"
            R"(["collect","Collecte : classeurs )"
            "\u00e0"
            R"( remplir"],["outbox","Collecte : mes envois"],)"
            R"(["parcels","Collecte : recevoir des fiches"],)"
            R"(["shared","Partag)"
            "\u00e9"
            R"(s avec moi"]],"open_server":null})");
}

TEST_F(Replies, ModuleInfoOffersThePublicServerAsCompiled) {
  // Whitespace around a non-blank value is not trimmed; the blank test only decides between a
  // value and null.
  context.public_server = " https://public.example/ ";
  const auto info = nlohmann::ordered_json::parse(resolved(call("module_info")));
  EXPECT_EQ(info["open_server"], " https://public.example/ ");
}

TEST(OfferedPublicServer, BlankMeansNone) {
  // Blank includes the no-break space and the ideographic space, not only ASCII whitespace.
  for (const char* blank : {"", " ", "\t\n", "\u00a0", " \u3000 "}) {
    EXPECT_EQ(lib::offered_public_server(blank), std::nullopt) << blank;
  }
  EXPECT_EQ(lib::offered_public_server("https://p.example/"), "https://p.example/");
  // A non-blank value comes back with its surrounding whitespace intact.
  EXPECT_EQ(lib::offered_public_server(" https://p.example/\n"), " https://p.example/\n");
}

TEST(SaveServerReplyJson, NestsTheDiagnosticBeforeTheState) {
  // The diagnostic is the first member and the state the second, and the JSON keeps that order.
  lib::SaveServerReply reply{working_server("https://a.example/", 42), {}};
  reply.state.active = "https://a.example/";
  reply.state.version = "0.1.0";
  reply.state.os = "linux";
  EXPECT_EQ(lib::save_server_reply_json(reply),
            R"({"diagnostic":{"url":"https://a.example/","address_ok":true,"web_ok":true,)"
            R"("backend_ok":true,"latency_ms":42,"message":"Connexion v)"
            "\u00e9rifi\u00e9"
            R"(e en 42 ms."},"state":{"active":"https://a.example/","auto_open":true,)"
            R"("servers":[],"version":"0.1.0","os":"linux","platform_open":false,)"
            R"("local_available":false,"local_open":false}})");
}

}  // namespace
}  // namespace qora::test
