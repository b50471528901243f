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

// A fresh secret for one window's bridge: 32 bytes from the system's random source, in hex.
// Only the bridge script in the window's top-level page holds it, out of reach of the page's
// frames, which see the same message handler.
std::string make_bridge_key();

// The message as the page posted it (its JSON form): {cmd: string, args?: object, key: string}.
// Without the window's key it did not come through the top page's bridge and is refused as
// coming from another caller; with it, refused unless well formed.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text, std::string_view key);

// {"ok":<value>}; refused when the value is not one JSON text.
Result<std::string> resolved_envelope(std::string_view json_value);
// {"err":"text"}
std::string rejected_envelope(std::string_view text);

// Texts the page receives when the native side cannot hand a call to the application.
inline constexpr std::string_view kInvalidCommandText = "Commande invalide.";
// A message without the window's key: the same answer the launcher's commands give any caller
// that is not the launcher page, so a frame learns nothing more from the bridge.
inline constexpr std::string_view kOtherCallerText =
    "Commande r\u00e9serv\u00e9e aux r\u00e9glages locaux.";
inline constexpr std::string_view kUnknownCommandText = "Commande inconnue.";
inline constexpr std::string_view kUnansweredCommandText = "La commande n’a pas abouti.";

}  // namespace qora::gtk
