#include "shell/windows.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <variant>

#include "cloud_handoff/cloud_handoff.hpp"
#include "local/local_server.hpp"
#include "module/flavour.hpp"
#include "shell/app_state.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/server_address.hpp"
#include "shell/settings.hpp"
#include "shell/shell_webview.hpp"
#include "shell/window_events.hpp"

namespace qora::shell {
namespace {

constexpr std::string_view kPlatformHome = "/dalvor/app/";
constexpr std::string_view kLocalOrigin = "qora-local://localhost";
constexpr std::string_view kShowServerSettings =
    "window.showServerSettings&&window.showServerSettings()";
constexpr std::string_view kRefreshDesktopState =
    "window.refreshDesktopState&&window.refreshDesktopState()";
constexpr platform::Size kShellMinimum{860, 640};
constexpr platform::Size kPopupSize{1200, 800};
constexpr platform::Size kPopupMinimum{640, 480};

AppState& app_state(platform::App& app) {
  auto state = app.state<AppState>();
  if (!state) {
    std::fprintf(stderr, "AppState is not managed: the setup step has not run\n");
    std::abort();
  }
  return *state;
}

// "/dalvor/app/" and "/dalvor/app/?..." name the platform's home, which for this flavour is its
// own module's page.
std::string with_module_home(std::string path) {
  if (path == kPlatformHome || path.starts_with(std::string(kPlatformHome) + "?")) {
    path.insert(kPlatformHome.size(), std::string(module::FLAVOUR.module) + "/");
  }
  return path;
}

// The target page on the server; never a page of another origin, whatever the path holds ("\"
// and tab or line breaks can move a resolved URL to another host).
Result<url::Url> resolve_platform_page(const url::Url& server, const std::string& path) {
  if (path.empty() || path.front() != '/' || path.starts_with("//")) {
    return error(std::string(kPageInvalid));
  }
  std::optional<url::Url> target = url::parse(path, &server);
  if (!target || !target->origin().same_origin(server.origin())) {
    return error(std::string(kPageInvalid));
  }
  return std::move(*target);
}

// Brings an existing window forward. Unminimising may fail harmlessly; a window that cannot be
// shown is not focused.
Status bring_forward(platform::Window& window) {
  (void)window.unminimize();
  if (auto shown = window.show(); !shown) return shown;
  return window.set_focus();
}

void hide_launcher(platform::App& app) {
  if (auto launcher = app.window("settings")) (void)launcher->hide();
}

platform::WindowOptions sized_shell_window(platform::WindowOptions options, const WindowState& window) {
  options.title = std::string(module::FLAVOUR.name);
  options.inner_size = {window.width, window.height};
  options.min_inner_size = kShellMinimum;
  options.maximized = window.maximized;
  return options;
}

// The platform has now been opened from the active server: automatic opening may take it from
// here at the next start. Nothing is reported when the file cannot be written.
void stamp_last_opened(platform::App& app, AppState& state) {
  const std::int64_t now = app.unix_time_now();
  std::lock_guard lock(state.settings_mutex);
  for (auto& profile : state.settings.servers) {
    if (profile.url == state.settings.active) {
      profile.last_opened = now > 0 ? static_cast<std::uint64_t>(now) : 0;
      break;
    }
  }
  (void)save_settings(state.config_dir, state.settings);
}

}  // namespace

Status open_platform_window(platform::App& app, std::optional<std::string> path) {
  AppState& state = app_state(app);
  const Settings snapshot = settings_snapshot(state);
  Result<url::Url> server = active_server(snapshot.active);
  if (!server) return server.error();

  Result<url::Url> target =
      resolve_platform_page(*server, with_module_home(path.value_or(std::string(kPlatformHome))));
  if (!target) return target.error();
  // A platform window never shows a cloud page (its navigation rules hand them off and would
  // leave it blank): the page goes to the sibling application, and no window opens or moves.
  if (is_cloud_path(target->path())) {
    cloud_handoff::cloud_handoff_thread(app, *target);
    return success();
  }
  const url::Origin target_origin = target->origin();

  if (auto main = app.window("main")) {
    Result<std::string> current = main->url();
    if (!current) return current.error();
    std::optional<url::Url> shown = url::parse(*current);
    if (!shown || !shown->origin().same_origin(target_origin)) {
      return error(std::string(kOtherServerOpen));
    }
    if (path) {
      if (auto moved = main->navigate(target->href()); !moved) return moved;
    }
    return bring_forward(*main);
  }

  url::append_query_pair(*target, "qora_app", "dalvor");
  auto built = app.build_window(sized_shell_window(
      shell_window_config(app, "main", *target, target_origin), snapshot.window));
  if (!built) return built.error();
  platform::WindowPtr main = *built;
  (void)main->set_zoom(snapshot.window.zoom);
  stamp_last_opened(app, state);
  std::weak_ptr<platform::Window> weak = main;
  main->on_event([&app, weak](platform::WindowEvent& event) { on_main_window_event(app, weak, event); });
  hide_launcher(app);
  return success();
}

Status open_local_window(platform::App& app, std::optional<std::string> path) {
  if (!local::standalone_home_page(app)) return error(std::string(kNoLocalMode));
  const std::string page =
      path.value_or("/dalvor/local/" + std::string(module::FLAVOUR.module) + "/");
  std::optional<url::Url> target = url::parse(std::string(kLocalOrigin) + page);
  if (!target || !is_local_page(target->path())) return error(std::string(kPageInvalid));

  if (auto local = app.window("local")) {
    if (path) {
      if (auto moved = local->navigate(target->href()); !moved) return moved;
    }
    return bring_forward(*local);
  }

  AppState& state = app_state(app);
  const Settings snapshot = settings_snapshot(state);
  // An opaque origin: no URL computed later is ever of the same origin as the local window.
  auto built = app.build_window(sized_shell_window(
      shell_window_config(app, "local", *target, target->origin()), snapshot.window));
  if (!built) return built.error();
  platform::WindowPtr local = *built;
  (void)local->set_zoom(snapshot.window.zoom);
  install_close_guard(app, local);
  local->on_event([&app](platform::WindowEvent& event) { on_local_window_event(app, event); });
  hide_launcher(app);
  return success();
}

Status open_popup_window(platform::App& app, const url::Url& url, const url::Origin& window_origin) {
  AppState& state = app_state(app);
  // Numbers are never reused, not even those of a pop-up that failed to build.
  const std::uint64_t number = state.popup_seq.fetch_add(1, std::memory_order_acq_rel) + 1;
  const std::string label = "popup-" + std::to_string(number);
  const double zoom = settings_snapshot(state).window.zoom;

  // A window of its own, never one related to its opener: the opener's scripts and handlers are
  // not the pop-up's.
  platform::WindowOptions options = shell_window_config(app, label, url, window_origin);
  options.title = std::string(module::FLAVOUR.name);
  options.inner_size = kPopupSize;
  options.min_inner_size = kPopupMinimum;
  options.maximized = false;
  auto built = app.build_window(std::move(options));
  if (!built) return built.error();
  (void)(*built)->set_zoom(zoom);
  install_close_guard(app, *built);
  return success();
}

void show_settings_window(platform::App& app, bool server_settings) {
  auto launcher = app.window("settings");
  if (!launcher) return;
  (void)launcher->unminimize();
  (void)launcher->show();
  (void)launcher->set_focus();
  (void)launcher->eval(std::string(server_settings ? kShowServerSettings : kRefreshDesktopState));
}

bool is_local_page(std::string_view path) {
  auto route = local::classify_local_path(path);
  return route && (std::holds_alternative<local::Home>(*route) ||
                   std::holds_alternative<local::NewDocument>(*route) ||
                   std::holds_alternative<local::OpenDocument>(*route) ||
                   std::holds_alternative<local::Editor>(*route));
}

}  // namespace qora::shell
