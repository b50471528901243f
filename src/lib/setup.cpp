#include "lib/setup.hpp"

#include <cstdlib>
#include <memory>

#include "files/registry_file.hpp"
#include "lib/config.hpp"
#include "lib/start_routing.hpp"
#include "local/local_server.hpp"
#include "shell/app_state.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/settings.hpp"
#include "shell/window_events.hpp"
#include "util/read_file.hpp"
#include "util/utf8.hpp"

namespace qora::lib {
namespace {

shell::Settings load_seeded_settings(const std::filesystem::path& config_dir) {
  shell::Settings settings = shell::load_settings(config_dir);
  if (settings.servers.empty()) {
    if (auto seed = read_seed_address(config_dir)) shell::add_seed_profile(settings, *seed);
  }
  shell::settle_active(settings);
  // Nothing is written here: the seed and the repairs reach the file with the next save.
  return settings;
}

platform::WindowOptions launcher_window(platform::App& app, bool visible) {
  platform::WindowOptions options;
  options.label = "settings";
  options.url = std::string(kLauncherEntry);
  options.title = std::string(kProductName);
  options.inner_size = {980, 680};
  options.min_inner_size = platform::Size{420, 560};
  options.centered = true;
  options.visible = visible;
  options.on_navigation = [&app](const platform::NavigationRequest& request) {
    return shell::on_settings_navigation(app, request);
  };
  return options;
}

}  // namespace

std::optional<std::string> read_seed_address(const std::filesystem::path& config_dir) {
  // A seed file that cannot be read (not a regular file, beyond the limit), or is not UTF-8,
  // leaves the choice to the environment.
  auto text = read_configuration_file(config_dir / kSeedFileName);
  if (text && is_valid_utf8(*text)) return text;
  const char* value = std::getenv(std::string(kSeedVariable).c_str());
  if (value && is_valid_utf8(value)) return std::string(value);
  return std::nullopt;
}

Status setup_app(platform::App& app) {
  Result<std::filesystem::path> config_dir = app.config_dir();
  if (!config_dir) return config_dir.error();

  app.states().manage(files::load_files(*config_dir / kRegistryFileName), "Files");

  auto state = std::make_shared<shell::AppState>();
  state->config_dir = *config_dir;
  state->settings = load_seeded_settings(*config_dir);
  app.states().manage(std::move(state), "AppState");

  // With a local mode the start routing decides whether the launcher shows at all.
  const bool visible = !local::standalone_home_page(app);
  if (auto built = app.build_window(launcher_window(app, visible)); !built) return built.error();

  route_start(app);

  if (auto launcher = app.window("settings")) {
    launcher->on_event(
        [&app](platform::WindowEvent& event) { shell::on_settings_window_event(app, event); });
  }
  return success();
}

}  // namespace qora::lib
