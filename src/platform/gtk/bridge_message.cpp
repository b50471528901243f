/*
 * Checks messages posted over the page bridge and builds the JSON envelopes sent back. A message
 * counts only as an object carrying the window's key; then cmd must be a string, and args, when
 * present, an object.
 */
#include "platform/gtk/bridge_message.hpp"

#include <sodium.h>

#include "util/random_text.hpp"

namespace qora::gtk {

namespace {

// Compared in constant time: how far a guess matches must not show in the answer's delay.
bool carries_key(const nlohmann::json& message, std::string_view key) {
  const auto given = message.find("key");
  // An empty window key matches nothing, so a bridge without a key lets no message through.
  if (key.empty() || given == message.end() || !given->is_string()) return false;
  const auto& text = given->get_ref<const std::string&>();
  return text.size() == key.size() && sodium_memcmp(text.data(), key.data(), key.size()) == 0;
}

}  // namespace

std::string make_bridge_key() { return random_hex(32); }

Result<BridgeMessage> parse_bridge_message(std::string_view json_text, std::string_view key) {
  // Bad JSON yields a discarded value instead of throwing; it is not an object, so it is refused
  // like another caller.
  const auto message = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object() || !carries_key(message, key)) {
    return error(std::string(kOtherCallerText));
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return error(std::string(kInvalidCommandText));
  BridgeMessage parsed{cmd->get<std::string>()};
  if (const auto args = message.find("args"); args != message.end()) {
    if (!args->is_object()) return error(std::string(kInvalidCommandText));
    parsed.args = *args;
  }
  return parsed;
}

Result<std::string> resolved_envelope(std::string_view json_value) {
  // The value is spliced in unchanged rather than re-serialized, so its key order reaches the page
  // as written.
  if (!nlohmann::json::accept(json_value)) return error(std::string(kUnansweredCommandText));
  std::string envelope = "{\"ok\":";
  envelope.append(json_value);
  envelope.push_back('}');
  return envelope;
}

std::string rejected_envelope(std::string_view text) {
  // Invalid UTF-8 in the text is replaced, so dump does not throw.
  return nlohmann::json{{"err", text}}.dump(-1, ' ', false,
                                            nlohmann::json::error_handler_t::replace);
}

}  // namespace qora::gtk
