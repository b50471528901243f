#pragma once
// The Diagnostic as the launcher page receives it: one compact object whose keys keep the order
// of the fields, with text in plain UTF-8 (only what JSON requires is escaped).
#include <string>

#include <nlohmann/json.hpp>

#include "probe/diagnostic.hpp"
#include "util/json_text.hpp"

namespace qora::probe {

// For nesting inside a larger reply; write the whole with compact_json, as diagnostic_json does.
nlohmann::ordered_json diagnostic_to_json(const Diagnostic& diagnostic);

// The exact reply text, e.g.
// {"url":"https://a.example/","address_ok":true,...,"latency_ms":42,"message":"..."}
std::string diagnostic_json(const Diagnostic& diagnostic);

}  // namespace qora::probe
