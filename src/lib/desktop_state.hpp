#pragma once
// The replies that several launcher commands share: the state the launcher page draws itself
// from, the flavour's identity, and the answer of a save. Each is written as compact JSON whose
// keys keep the order the page reads them in.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "probe/diagnostic.hpp"
#include "shell/settings.hpp"

namespace qora::lib {

// Where the platform starts for every flavour, before the flavour's module is added.
inline constexpr std::string_view kPlatformStartPath = "/dalvor/app/";

struct DesktopState {
  std::string active;
  bool auto_open = true;
  std::vector<shell::ServerProfile> servers;
  std::string version;
  std::string os;
  bool platform_open = false;
  bool local_available = false;
  bool local_open = false;
};

// The state from a copy of the settings (never the live ones: the windows are asked here, and
// no window is asked while the settings lock is held).
DesktopState build_desktop_state(platform::App& app, const shell::Settings& settings);

struct ModuleInfo {
  std::string name;
  std::string start;
  std::vector<std::pair<std::string, std::string>> pages;  // [id, label] in menu order
  std::optional<std::string> open_server;
};

// The public server is offered exactly as compiled, but only when it holds something other
// than white space.
std::optional<std::string> offered_public_server(std::string_view compiled);
ModuleInfo build_module_info(std::string_view compiled_public_server);

struct SaveServerReply {
  probe::Diagnostic diagnostic;
  DesktopState state;
};

nlohmann::ordered_json desktop_state_to_json(const DesktopState& state);
std::string desktop_state_json(const DesktopState& state);
std::string module_info_json(const ModuleInfo& info);
std::string save_server_reply_json(const SaveServerReply& reply);

}  // namespace qora::lib
