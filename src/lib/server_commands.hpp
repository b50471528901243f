#pragma once
// The launcher's server commands: test a server, save it at the head of the list, choose the
// active one, remove one, switch automatic opening and open a platform page. Each body runs
// after the caller guard; everything it changes lives in the settings of AppState and is saved
// while the settings lock is still held.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/desktop_state.hpp"
#include "platform/platform.hpp"
#include "probe/diagnostic.hpp"
#include "shell/app_state.hpp"
#include "util/result.hpp"
#include "util/url.hpp"

namespace qora::lib {

inline constexpr std::string_view kUnknownServer = "Serveur inconnu sur ce poste.";
inline constexpr std::string_view kUnknownDestination = "Destination inconnue.";

// The saved list never grows beyond this; the oldest saves go first.
inline constexpr std::size_t kMaxServers = 12;
inline constexpr std::size_t kMaxLabelChars = 60;

// How long each command lets a probe run, for the whole request.
inline constexpr std::chrono::seconds kSaveProbeTimeout{10};
inline constexpr std::chrono::seconds kTestProbeTimeout{10};
inline constexpr std::chrono::seconds kCheckProbeTimeout{5};

// Asks one server whether it is a working QORA web front. The program always uses the real
// probe (`real_server_probe`); tests script their own answers so that no test reaches the
// network.
using ServerProbe = std::function<probe::Diagnostic(const url::Url&, std::chrono::seconds)>;
ServerProbe real_server_probe();

// Probes `address` and, only when the server answers fully, puts it at the head of the list
// and makes it active. A partial answer is no error: the reply then carries the unchanged state.
Result<SaveServerReply> save_server_command(platform::App& app, shell::AppState& state,
                                            const ServerProbe& probe, std::string_view address,
                                            const std::optional<std::string>& label);

// Probes the active server and stamps its profile when it answers fully.
Result<probe::Diagnostic> check_active_command(platform::App& app, shell::AppState& state,
                                               const ServerProbe& probe);

// Probes an address without storing anything. An address that does not normalise is answered
// as a failed Diagnostic, so the page draws it like any other test.
probe::Diagnostic probe_server_command(const ServerProbe& probe, std::string_view address);

// The three setters return the settings as they are right after their change.
Result<shell::Settings> select_server_command(shell::AppState& state, std::string_view url);
Result<shell::Settings> remove_server_command(shell::AppState& state, std::string_view url);
Result<shell::Settings> set_auto_open_command(shell::AppState& state, bool enabled);

// Opens a platform page by its menu id in the "main" window; absent means "home".
Status open_platform_command(platform::App& app, const std::optional<std::string>& target);

}  // namespace qora::lib
