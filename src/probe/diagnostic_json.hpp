#pragma once
// The Diagnostic as the launcher page receives it: one compact object whose keys keep the order
// of the fields, with text in plain UTF-8 (only what JSON requires is escaped).
#include <string>

#include <nlohmann/json.hpp>

#include "probe/diagnostic.hpp"

namespace qora::probe {

// For nesting inside a larger reply; dump it with diagnostic_json's settings.
nlohmann::ordered_json diagnostic_to_json(const Diagnostic& diagnostic);

// The exact reply text, e.g.
// {"url":"https://a.example/","address_ok":true,...,"latency_ms":42,"message":"..."}
std::string diagnostic_json(const Diagnostic& diagnostic);

// Compact, unescaped UTF-8; bytes that are not UTF-8 become U+FFFD instead of throwing, so
// writing a reply can never fail.
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace qora::probe
