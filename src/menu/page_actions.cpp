/*
 * Opens the platform's pages from the menu. A page's path is classed as cloud or shell, and cloud
 * pages and the dashboard are resolved against the active server. When that server is missing, or
 * a window refuses the path, the settings window is shown instead.
 */
#include "menu/page_actions.hpp"

#include <optional>
#include <string>

#include "cloud_handoff/cloud_handoff.hpp"
#include "cloud_handoff/external_opening.hpp"
#include "local/local_server.hpp"
#include "module/flavour.hpp"
#include "shell/app_state.hpp"
#include "shell/deep_links.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/server_address.hpp"
#include "shell/windows.hpp"

namespace qora::menu {

namespace {

// `reference` resolved against the active server, or nothing when no valid server is active.
std::optional<url::Url> on_active_server(platform::App& app, const std::string& reference) {
  const auto state = app.state<shell::AppState>();
  if (!state) return std::nullopt;
  const Result<url::Url> server = shell::active_server(shell::settings_snapshot(*state).active);
  if (!server) return std::nullopt;
  return url::parse(reference, &*server);
}

void open_cloud_page(platform::App& app, const std::string& path) {
  const std::optional<url::Url> page = on_active_server(app, path);
  if (!page) {
    shell::show_settings_window(app, false);
    return;
  }
  cloud_handoff::cloud_handoff_thread(app, *page);
}

void open_shell_page(platform::App& app, const std::string& path) {
  // The local mode is tried only while no "main" window exists and the standalone home page is
  // available; a path with no local counterpart, or a local window that fails to open, falls
  // through to the platform window.
  if (!app.window("main") && local::standalone_home_page(app)) {
    const std::optional<std::string> local = shell::to_local_path(path);
    if (local && shell::open_local_window(app, *local)) return;
  }
  // The reason of a refusal is not shown: the launcher with its server settings says enough.
  if (!shell::open_platform_window(app, path)) shell::show_settings_window(app, true);
}

}  // namespace

void open_menu_page(platform::App& app, std::string_view page_id) {
  const module::MenuPage* page = module::page_by_id(page_id);
  if (!page) return;
  const std::string path(page->path);
  // The query is cut off before the cloud test: "/dalvor/app/?view=shared" is tested as
  // "/dalvor/app/"; with no '?', find gives npos and the whole path is kept.
  if (shell::is_cloud_path(path.substr(0, path.find('?')))) {
    open_cloud_page(app, path);
  } else {
    open_shell_page(app, path);
  }
}

void open_full_platform(platform::App& app) {
  const std::optional<url::Url> dashboard = on_active_server(app, "/dashboard/");
  if (!dashboard) {
    shell::show_settings_window(app, false);
    return;
  }
  cloud_handoff::open_externally(app, *dashboard);
}

}  // namespace qora::menu
