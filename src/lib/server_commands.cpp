#include "lib/server_commands.hpp"

#include <algorithm>
#include <mutex>

#include "module/flavour.hpp"
#include "probe/probe.hpp"
#include "shell/server_address.hpp"
#include "shell/windows.hpp"
#include "util/text.hpp"

namespace qora::lib {
namespace {

// Stored times are seconds since the epoch; a clock set before the epoch reads as "never".
std::uint64_t stored_now(platform::App& app) {
  const std::int64_t now = app.unix_time_now();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

std::string stored_label(const std::optional<std::string>& typed, const url::Url& server) {
  const std::string_view trimmed = typed ? trim_white_space(*typed) : std::string_view();
  if (trimmed.empty()) return shell::default_server_label(server);
  return truncate_chars(trimmed, kMaxLabelChars);
}

// Puts the server at the head of the list, replacing every earlier save of the same url but
// keeping when it was last opened, and drops the oldest saves beyond the cap.
void put_at_head(shell::Settings& settings, const std::string& key, std::string label,
                 std::uint64_t now, std::uint64_t latency_ms) {
  auto& servers = settings.servers;
  const auto earlier = std::find_if(servers.begin(), servers.end(),
                                    [&](const shell::ServerProfile& p) { return p.url == key; });
  const std::uint64_t last_opened = earlier == servers.end() ? 0 : earlier->last_opened;
  std::erase_if(servers, [&](const shell::ServerProfile& p) { return p.url == key; });
  servers.insert(servers.begin(),
                 shell::ServerProfile{key, std::move(label), now, latency_ms, last_opened});
  if (servers.size() > kMaxServers) servers.resize(kMaxServers);
  settings.active = key;
}

}  // namespace

ServerProbe real_server_probe() {
  return [](const url::Url& server, std::chrono::seconds timeout) {
    return probe::probe_server_address(server, timeout);
  };
}

Result<SaveServerReply> save_server_command(platform::App& app, shell::AppState& state,
                                            const ServerProbe& probe, std::string_view address,
                                            const std::optional<std::string>& label) {
  auto server = shell::normalize_server_address(address);
  if (!server) return server.error();

  // No lock while the network is asked: the other commands go on meanwhile.
  probe::Diagnostic diagnostic = probe(*server, kSaveProbeTimeout);
  if (!diagnostic.fully_ok()) {
    return SaveServerReply{std::move(diagnostic),
                           build_desktop_state(app, shell::settings_snapshot(state))};
  }

  shell::Settings saved;
  {
    std::lock_guard lock(state.settings_mutex);
    put_at_head(state.settings, server->href(), stored_label(label, *server), stored_now(app),
                diagnostic.latency_ms);
    if (auto written = shell::save_settings(state.config_dir, state.settings); !written) {
      return written.error();
    }
    saved = state.settings;
  }
  return SaveServerReply{std::move(diagnostic), build_desktop_state(app, saved)};
}

Result<probe::Diagnostic> check_active_command(platform::App& app, shell::AppState& state,
                                               const ServerProbe& probe) {
  auto server = shell::active_server(shell::settings_snapshot(state).active);
  if (!server) return server.error();

  probe::Diagnostic diagnostic = probe(*server, kCheckProbeTimeout);
  if (diagnostic.fully_ok()) {
    // The stamp goes to the server that was probed, even if another one became active meanwhile.
    const std::string key = server->href();
    std::lock_guard lock(state.settings_mutex);
    auto& servers = state.settings.servers;
    const auto probed = std::find_if(servers.begin(), servers.end(),
                                     [&](const shell::ServerProfile& p) { return p.url == key; });
    if (probed != servers.end()) {
      probed->last_ok = stored_now(app);
      probed->last_latency_ms = diagnostic.latency_ms;
    }
    // A check is worth its answer even when the stamp cannot be written; the next save keeps it.
    (void)shell::save_settings(state.config_dir, state.settings);
  }
  return diagnostic;
}

probe::Diagnostic probe_server_command(const ServerProbe& probe, std::string_view address) {
  auto server = shell::normalize_server_address(address);
  if (!server) {
    probe::Diagnostic refused;
    refused.url = std::string(address);
    refused.message = server.error_text();
    return refused;
  }
  return probe(*server, kTestProbeTimeout);
}

Result<shell::Settings> select_server_command(shell::AppState& state, std::string_view url) {
  auto server = shell::normalize_server_address(url);
  if (!server) return server.error();
  const std::string key = server->href();

  std::lock_guard lock(state.settings_mutex);
  const auto& servers = state.settings.servers;
  if (std::none_of(servers.begin(), servers.end(),
                   [&](const shell::ServerProfile& p) { return p.url == key; })) {
    return error(std::string(kUnknownServer));
  }
  state.settings.active = key;
  if (auto written = shell::save_settings(state.config_dir, state.settings); !written) {
    return written.error();
  }
  return state.settings;
}

Result<shell::Settings> remove_server_command(shell::AppState& state, std::string_view url) {
  // An entry that no longer normalises can still be removed by the text it is stored under.
  auto server = shell::normalize_server_address(url);
  const std::string key = server ? server->href() : std::string(url);

  std::lock_guard lock(state.settings_mutex);
  auto& settings = state.settings;
  std::erase_if(settings.servers, [&](const shell::ServerProfile& p) { return p.url == key; });
  if (settings.active == key) {
    settings.active = settings.servers.empty() ? std::string() : settings.servers.front().url;
  }
  if (auto written = shell::save_settings(state.config_dir, settings); !written) {
    return written.error();
  }
  return settings;
}

Result<shell::Settings> set_auto_open_command(shell::AppState& state, bool enabled) {
  std::lock_guard lock(state.settings_mutex);
  state.settings.auto_open = enabled;
  if (auto written = shell::save_settings(state.config_dir, state.settings); !written) {
    return written.error();
  }
  return state.settings;
}

Status open_platform_command(platform::App& app, const std::optional<std::string>& target) {
  const std::string wanted = target.value_or("home");
  // Every page of the platform's menu may be opened, not only those this flavour shows.
  if (const module::MenuPage* page = module::page_by_id(wanted)) {
    return shell::open_platform_window(app, std::string(page->path));
  }
  if (wanted == "home") return shell::open_platform_window(app, std::nullopt);
  return error(std::string(kUnknownDestination));
}

}  // namespace qora::lib
