#pragma once
// The one way the shell writes the JSON of its replies.
#include <string>

#include <nlohmann/json.hpp>

namespace qora {

// Compact, unescaped UTF-8 (only what JSON requires is escaped); bytes that are not UTF-8 become
// U+FFFD instead of throwing, so writing a reply can never fail.
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace qora
