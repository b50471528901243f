#pragma once
// Reading the body of a server's discovery answer.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qora::probe {

// A discovery document is a few hundred bytes. A larger body is not one, and is not read further:
// a broken or hostile server could otherwise fill the memory before the time-out ends the probe.
inline constexpr std::size_t kMaxDiscoveryBytes = 1024 * 1024;

// The body as exactly one JSON value with optional white space around it; nothing for an empty
// body, any other text, or a body longer than kMaxDiscoveryBytes.
std::optional<nlohmann::json> parse_discovery_body(std::string_view body);

}  // namespace qora::probe
