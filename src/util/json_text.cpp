/*
 * Serialises reply JSON compactly, replacing invalid UTF-8 instead of throwing.
 */
#include "util/json_text.hpp"

namespace qora {

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qora
