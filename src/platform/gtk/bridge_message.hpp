#pragma once
// What travels over the command bridge between a page and the native side, in text form.
// A page posts {cmd, args}; the native side answers with a JSON envelope as a string, which the
// page's shim parses so that the key order of the answer survives.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace qora::gtk {

struct BridgeMessage {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};

// The message as the page posted it (its JSON form); refused unless {cmd: string, args?: object}.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// {"ok":<value>}; refused when the value is not one JSON text.
Result<std::string> resolved_envelope(std::string_view json_value);
// {"err":"text"}
std::string rejected_envelope(std::string_view text);

// Texts the page receives when the native side cannot hand a call to the application.
inline constexpr std::string_view kInvalidCommandText = "Commande invalide.";
inline constexpr std::string_view kUnknownCommandText = "Commande inconnue.";
inline constexpr std::string_view kUnansweredCommandText = "La commande n’a pas abouti.";

}  // namespace qora::gtk
