#pragma once
// What one connection probe found out about a server, in the three steps the launcher page
// shows: the request could be issued, a QORA web front answered, its data service is up.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qora::probe {

inline constexpr std::string_view kProbeUnavailable = "Test r\u00e9seau indisponible sur ce poste.";
inline constexpr std::string_view kAddressUnusable = "Adresse invalide.";
inline constexpr std::string_view kNoAnswerInTime =
    "Le serveur n\u2019a pas r\u00e9pondu \u00e0 temps. V\u00e9rifiez votre connexion Internet.";
inline constexpr std::string_view kUnreachable =
    "Serveur injoignable. V\u00e9rifiez l\u2019adresse et votre connexion Internet.";
inline constexpr std::string_view kSecureConnectionFailed =
    "\u00c9chec de la connexion s\u00e9curis\u00e9e au serveur.";
inline constexpr std::string_view kNoDiscovery =
    "Ce serveur r\u00e9pond mais ne fournit pas la d\u00e9couverte QORA. V\u00e9rifiez l\u2019adresse.";
inline constexpr std::string_view kNotQoraWeb = "Ce serveur n\u2019est pas un Web QORA.";
inline constexpr std::string_view kBackendDown =
    "Le Web QORA r\u00e9pond, mais son service de donn\u00e9es (Backend) est indisponible. "
    "R\u00e9essayez plus tard ou travaillez hors connexion.";

// Above this latency a working server is reported as slow.
inline constexpr std::uint64_t kSlowLatencyMs = 2500;

// Invariants: backend_ok implies web_ok, web_ok implies address_ok; latency_ms is 0 when no
// response head arrived. The field order is the order of the JSON keys.
struct Diagnostic {
  std::string url;  // the server probed (path "/"), never the discovery URL
  bool address_ok = false;
  bool web_ok = false;
  bool backend_ok = false;
  std::uint64_t latency_ms = 0;
  std::string message;  // one French sentence for the user, never empty

  bool fully_ok() const { return address_ok && web_ok && backend_ok; }
  bool operator==(const Diagnostic&) const = default;
};

// A probe that stopped before the server could answer.
Diagnostic failed_diagnostic(std::string url, std::string message);

// The verdict on a server's answer. `document` is the parsed discovery document, or nothing when
// the body could not be read or was not exactly one JSON value.
Diagnostic diagnostic_from_discovery(std::string url, bool status_success,
                                     const std::optional<nlohmann::json>& document,
                                     std::uint64_t latency_ms);

}  // namespace qora::probe
