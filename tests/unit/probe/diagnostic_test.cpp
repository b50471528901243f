/*
 * Tests diagnostic_from_discovery, which turns the status result, an optional parsed discovery
 * document and a latency into a Diagnostic. The rules are checked in order. With no document, the
 * address is not a discovery endpoint. A document that is not an object, or whose service or
 * reachable field is wrong, gives the not-the-service verdict. A failed backend_reachable or a
 * failed status gives the backend-down verdict. Otherwise the success sentence names the latency
 * and calls it slow above 2500 ms.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "probe/diagnostic.hpp"
#include "probe_test_support.hpp"

namespace qora::probe {
namespace {

using nlohmann::json;

constexpr const char* kServer = "https://qora.example/";
constexpr const char* kNoDiscoveryText =
    "Ce serveur répond mais ne fournit pas la découverte QORA. Vérifiez l’adresse.";
constexpr const char* kNotQoraText = "Ce serveur n’est pas un Web QORA.";
constexpr const char* kBackendDownText =
    "Le Web QORA répond, mais son service de données (Backend) est indisponible. Réessayez plus "
    "tard ou travaillez hors connexion.";

struct VerdictCase {
  const char* name;
  std::optional<json> document;
  bool status_success;
  bool web_ok;
  bool backend_ok;
  const char* message;  // nullptr: the success sentence for 120 ms
  friend void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }
};

// Every document carries a version. Each field is added unless kAbsent is passed, so a missing
// field can be told apart from a null one.
json discovery(json service, json reachable, json backend) {
  json document = {{"version", "4.2"}};
  if (!service.is_discarded()) document["service"] = service;
  if (!reachable.is_discarded()) document["reachable"] = reachable;
  if (!backend.is_discarded()) document["backend_reachable"] = backend;
  return document;
}

// A discarded value marks a field that should be left out; JSON null is a value of its own and is
// tested separately.
const json kAbsent = json(json::value_t::discarded);

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, FirstMatchingRuleDecides) {
  const VerdictCase& c = GetParam();
  Diagnostic d = diagnostic_from_discovery(kServer, c.status_success, c.document, 120);
  Diagnostic expected{.url = kServer,
                      .address_ok = true,
                      .web_ok = c.web_ok,
                      .backend_ok = c.backend_ok,
                      .latency_ms = 120,
                      .message = c.message ? c.message : "Connexion vérifiée en 120 ms."};
  EXPECT_EQ(d, expected);
}

// service must equal one of the two accepted strings byte for byte: case, leading space or a
// trailing NUL all fail. reachable must be the boolean true, not "true", 1 or null. A document
// that is missing outranks a bad status, and a wrong service outranks it too. A bad status with a
// valid document still leaves web_ok true but backend_ok false.
INSTANTIATE_TEST_SUITE_P(
    Documents, Verdict,
    ::testing::Values(
        VerdictCase{"NoDocument", std::nullopt, true, false, false, kNoDiscoveryText},
        VerdictCase{"NoDocumentEvenWithBadStatus", std::nullopt, false, false, false,
                    kNoDiscoveryText},
        VerdictCase{"Array", json::array({discovery("qora-web", true, true)}), true, false, false,
                    kNotQoraText},
        VerdictCase{"String", json("qora-web"), true, false, false, kNotQoraText},
        VerdictCase{"EmptyObject", json::object(), true, false, false, kNotQoraText},
        VerdictCase{"QoraWeb", discovery("qora-web", true, true), true, true, true, nullptr},
        VerdictCase{"QiraWeb", discovery("qira-web", true, true), true, true, true, nullptr},
        VerdictCase{"ServiceUpperCase", discovery("QORA-web", true, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ServiceLeadingSpace", discovery(" qora-web", true, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ServiceTrailingNul", discovery(std::string("qora-web\0", 9), true, true),
                    true, false, false, kNotQoraText},
        VerdictCase{"ServiceMissing", discovery(kAbsent, true, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ServiceNumber", discovery(1, true, true), true, false, false, kNotQoraText},
        VerdictCase{"ReachableFalse", discovery("qora-web", false, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ReachableAsString", discovery("qora-web", "true", true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ReachableAsNumber", discovery("qora-web", 1, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ReachableNull", discovery("qora-web", nullptr, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"ReachableMissing", discovery("qora-web", kAbsent, true), true, false, false,
                    kNotQoraText},
        VerdictCase{"NotQoraEvenWithBadStatus", discovery("other", true, true), false, false,
                    false, kNotQoraText},
        VerdictCase{"BackendFalse", discovery("qora-web", true, false), true, true, false,
                    kBackendDownText},
        VerdictCase{"BackendAsString", discovery("qora-web", true, "true"), true, true, false,
                    kBackendDownText},
        VerdictCase{"BackendMissing", discovery("qora-web", true, kAbsent), true, true, false,
                    kBackendDownText},
        VerdictCase{"StatusNotSuccess", discovery("qora-web", true, true), false, true, false,
                    kBackendDownText}),
    [](const auto& info) { return std::string(info.param.name); });

struct LatencyCase {
  std::uint64_t latency_ms;
  const char* message;
};

class SuccessSentence : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(SuccessSentence, TurnsSlowAbove2500Ms) {
  Diagnostic d = diagnostic_from_discovery(kServer, true, discovery("qora-web", true, true),
                                           GetParam().latency_ms);
  EXPECT_TRUE(d.fully_ok());
  EXPECT_EQ(d.latency_ms, GetParam().latency_ms);
  EXPECT_EQ(d.message, GetParam().message);
}

// 2500 ms still gives the plain sentence and 2501 ms the slow one; both remain fully_ok.
INSTANTIATE_TEST_SUITE_P(
    Latencies, SuccessSentence,
    ::testing::Values(LatencyCase{0, "Connexion vérifiée en 0 ms."},
                      LatencyCase{2500, "Connexion vérifiée en 2500 ms."},
                      LatencyCase{2501, "Connexion vérifiée, mais lente (2501 ms)."},
                      LatencyCase{12000, "Connexion vérifiée, mais lente (12000 ms)."}));

}  // namespace
}  // namespace qora::probe
