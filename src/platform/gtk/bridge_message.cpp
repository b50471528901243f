#include "platform/gtk/bridge_message.hpp"

namespace qora::gtk {

Result<BridgeMessage> parse_bridge_message(std::string_view json_text) {
  const auto message = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return error(std::string(kInvalidCommandText));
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
  if (!nlohmann::json::accept(json_value)) return error(std::string(kUnansweredCommandText));
  std::string envelope = "{\"ok\":";
  envelope.append(json_value);
  envelope.push_back('}');
  return envelope;
}

std::string rejected_envelope(std::string_view text) {
  return nlohmann::json{{"err", text}}.dump(-1, ' ', false,
                                            nlohmann::json::error_handler_t::replace);
}

}  // namespace qora::gtk
