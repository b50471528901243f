#include "probe/discovery_document.hpp"

namespace qora::probe {

std::optional<nlohmann::json> parse_discovery_body(std::string_view body) {
  if (body.size() > kMaxDiscoveryBytes) return std::nullopt;
  // The JSON reader would skip a byte order mark, but a document that starts with one is not
  // exactly one JSON value.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

}  // namespace qora::probe
