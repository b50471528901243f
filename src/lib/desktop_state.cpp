/*
 * Builds the launcher's shared replies from a settings copy and the live windows, and writes each
 * as compact JSON with its keys in a fixed order. build_desktop_state and build_module_info gather
 * the values. desktop_state_to_json is shared by desktop_state_json and save_server_reply_json, so
 * the state object is the same whether it is sent alone or inside a save answer.
 */
#include "lib/desktop_state.hpp"

#include "lib/config.hpp"
#include "local/local_server.hpp"
#include "module/flavour.hpp"
#include "probe/diagnostic_json.hpp"
#include "util/json_text.hpp"
#include "util/text.hpp"

namespace qora::lib {

DesktopState build_desktop_state(platform::App& app, const shell::Settings& settings) {
  DesktopState state;
  state.active = settings.active;
  state.auto_open = settings.auto_open;
  state.servers = settings.servers;
  state.version = std::string(kShellVersion);
  state.os = std::string(kShellOs);
  // A hidden window still exists: the page must not offer to open a second one.
  state.platform_open = app.window("main") != nullptr;
  // local_available is true whenever local::standalone_home_page yields a page, while local_open
  // only asks whether a window labelled "local" exists.
  state.local_available = local::standalone_home_page(app).has_value();
  state.local_open = app.window("local") != nullptr;
  return state;
}

std::optional<std::string> offered_public_server(std::string_view compiled) {
  // A compiled text of only white space, such as "   ", gives nothing; any other text is returned
  // untrimmed, so " a " keeps its spaces.
  if (trim_white_space(compiled).empty()) return std::nullopt;
  return std::string(compiled);
}

ModuleInfo build_module_info(std::string_view compiled_public_server) {
  ModuleInfo info;
  info.name = std::string(module::FLAVOUR.name);
  info.start = std::string(kPlatformStartPath);
  // Pages keep the order flavour_pages gives them, each stored as an id and label pair.
  for (const module::MenuPage* page : module::flavour_pages()) {
    info.pages.emplace_back(std::string(page->id), std::string(page->label));
  }
  info.open_server = offered_public_server(compiled_public_server);
  return info;
}

namespace {

// ordered_json keeps insertion order, so each profile's keys always come out in this order.
nlohmann::ordered_json profile_to_json(const shell::ServerProfile& profile) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["url"] = profile.url;
  object["label"] = profile.label;
  object["last_ok"] = profile.last_ok;
  object["last_latency_ms"] = profile.last_latency_ms;
  object["last_opened"] = profile.last_opened;
  return object;
}

}  // namespace

nlohmann::ordered_json desktop_state_to_json(const DesktopState& state) {
  nlohmann::ordered_json servers = nlohmann::ordered_json::array();
  for (const auto& profile : state.servers) servers.push_back(profile_to_json(profile));
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["active"] = state.active;
  object["auto_open"] = state.auto_open;
  object["servers"] = std::move(servers);
  object["version"] = state.version;
  object["os"] = state.os;
  object["platform_open"] = state.platform_open;
  object["local_available"] = state.local_available;
  object["local_open"] = state.local_open;
  return object;
}

std::string desktop_state_json(const DesktopState& state) {
  return compact_json(desktop_state_to_json(state));
}

std::string module_info_json(const ModuleInfo& info) {
  nlohmann::ordered_json pages = nlohmann::ordered_json::array();
  for (const auto& [id, label] : info.pages)
    pages.push_back(nlohmann::ordered_json::array({id, label}));
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["name"] = info.name;
  object["start"] = info.start;
  object["pages"] = std::move(pages);
  // An absent public server is still written, as JSON null, rather than leaving the key out.
  object["open_server"] =
      info.open_server ? nlohmann::ordered_json(*info.open_server) : nlohmann::ordered_json();
  return compact_json(object);
}

std::string save_server_reply_json(const SaveServerReply& reply) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["diagnostic"] = probe::diagnostic_to_json(reply.diagnostic);
  object["state"] = desktop_state_to_json(reply.state);
  return compact_json(object);
}

}  // namespace qora::lib
