/*
 * Turns the answer to a discovery request into a Diagnostic through staged checks. Either no
 * document arrived, or it is not a reachable QORA web front, or its backend is down or the status
 * failed, or everything is verified. Each stage sets the flags it proves and one user message.
 */
#include "probe/diagnostic.hpp"

#include <utility>

namespace qora::probe {
namespace {

// Only a JSON boolean true counts; a missing key, "true" or 1 all give false.
bool is_true(const nlohmann::json& document, const char* key) {
  auto found = document.find(key);
  return found != document.end() && found->is_boolean() && found->get<bool>();
}

// Both spellings name the same web front; the comparison is byte for byte on purpose, so a
// server that answers "QORA-web" or " qora-web" is not taken for one.
bool is_qora_web(const nlohmann::json& document) {
  auto found = document.find("service");
  if (found == document.end() || !found->is_string()) return false;
  const auto& service = found->get_ref<const std::string&>();
  return service == "qora-web" || service == "qira-web";
}

// At exactly 2500 ms the plain form is used; at 2501 ms the "lente" form is used.
std::string verified_message(std::uint64_t latency_ms) {
  auto digits = std::to_string(latency_ms);
  if (latency_ms <= kSlowLatencyMs) return "Connexion v\u00e9rifi\u00e9e en " + digits + " ms.";
  return "Connexion v\u00e9rifi\u00e9e, mais lente (" + digits + " ms).";
}

}  // namespace

Diagnostic failed_diagnostic(std::string url, std::string message) {
  return Diagnostic{.url = std::move(url), .message = std::move(message)};
}

Diagnostic diagnostic_from_discovery(std::string url, bool status_success,
                                     const std::optional<nlohmann::json>& document,
                                     std::uint64_t latency_ms) {
  // A response head arrived, so address_ok holds on every branch below.
  Diagnostic result{.url = std::move(url), .address_ok = true, .latency_ms = latency_ms};
  if (!document) {
    result.message = kNoDiscovery;
  } else if (!document->is_object() || !is_qora_web(*document) ||
             !is_true(*document, "reachable")) {
    result.message = kNotQoraWeb;
  } else if (is_true(*document, "backend_reachable") && status_success) {
    result.web_ok = true;
    result.backend_ok = true;
    result.message = verified_message(latency_ms);
  } else {
    result.web_ok = true;
    result.message = kBackendDown;
  }
  return result;
}

}  // namespace qora::probe
