/*
 * Builds the Diagnostic as an ordered JSON object, inserting keys in field order, and writes it
 * compactly through compact_json.
 */
#include "probe/diagnostic_json.hpp"

namespace qora::probe {

nlohmann::ordered_json diagnostic_to_json(const Diagnostic& diagnostic) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["url"] = diagnostic.url;
  object["address_ok"] = diagnostic.address_ok;
  object["web_ok"] = diagnostic.web_ok;
  object["backend_ok"] = diagnostic.backend_ok;
  object["latency_ms"] = diagnostic.latency_ms;
  object["message"] = diagnostic.message;
  return object;
}

std::string diagnostic_json(const Diagnostic& diagnostic) {
  return compact_json(diagnostic_to_json(diagnostic));
}

}  // namespace qora::probe
