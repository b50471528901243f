/*
 * Tests the JSON form of a Diagnostic. diagnostic_json writes one compact object with keys in
 * field order and escapes only what JSON needs. diagnostic_to_json gives an ordered_json that
 * keeps that order when nested, and compact_json writes it out.
 */
#include <gtest/gtest.h>

#include <limits>

#include "probe/diagnostic_json.hpp"

namespace qora::probe {
namespace {

TEST(DiagnosticJson, IsOneCompactObjectWithTheKeysInFieldOrder) {
  Diagnostic d{.url = "https://qora.example:8443/",
               .address_ok = true,
               .web_ok = true,
               .backend_ok = true,
               .latency_ms = 42,
               .message = "Connexion vérifiée en 42 ms."};
  EXPECT_EQ(diagnostic_json(d),
            R"({"url":"https://qora.example:8443/","address_ok":true,"web_ok":true,)"
            R"("backend_ok":true,"latency_ms":42,"message":"Connexion vérifiée en 42 ms."})");
}

TEST(DiagnosticJson, EscapesOnlyWhatJsonRequires) {
  Diagnostic d{.url = "a\"b\\c", .message = "l’é\n\t\x01/<>&"};
  EXPECT_EQ(diagnostic_json(d),
            R"({"url":"a\"b\\c","address_ok":false,"web_ok":false,"backend_ok":false,)"
            R"("latency_ms":0,"message":"l’é\n\t\u0001/<>&"})");
}

TEST(DiagnosticJson, WritesTheWholeUnsignedLatency) {
  Diagnostic d{.latency_ms = std::numeric_limits<std::uint64_t>::max(), .message = "x"};
  // The largest uint64 is written as its full 20-digit integer, not in floating-point form.
  EXPECT_NE(diagnostic_json(d).find(R"("latency_ms":18446744073709551615,)"), std::string::npos);
}

// A caller may echo an address exactly as it was typed; bytes that are not UTF-8 must not make
// the reply impossible to write.
TEST(DiagnosticJson, ReplacesBytesThatAreNotUtf8) {
  Diagnostic d{.url = "https://\xff\xfe/", .message = "Adresse invalide."};
  EXPECT_EQ(diagnostic_json(d).substr(0, 24), "{\"url\":\"https://\xEF\xBF\xBD\xEF\xBF\xBD/\"");
}

TEST(DiagnosticJson, KeepsItsKeyOrderWhenNested) {
  Diagnostic d{.url = "https://qora.example/", .address_ok = true, .message = "m"};
  nlohmann::ordered_json reply;
  reply["diagnostic"] = diagnostic_to_json(d);
  // The nested diagnostic keeps its field order, and the outer object keeps insertion order.
  reply["state"] = nlohmann::ordered_json::object();
  EXPECT_EQ(compact_json(reply),
            R"({"diagnostic":{"url":"https://qora.example/","address_ok":true,"web_ok":false,)"
            R"("backend_ok":false,"latency_ms":0,"message":"m"},"state":{}})");
}

}  // namespace
}  // namespace qora::probe
