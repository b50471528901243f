#include "shell/settings.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "shell/server_address.hpp"
#include "shell/settings_reader.hpp"
#include "util/durable_write.hpp"
#include "util/read_file.hpp"
#include "util/unreadable_file.hpp"

namespace qora::shell {
namespace {

void bring_within_bounds(WindowState& window) {
  window.width = std::clamp(window.width, 860.0, 7680.0);
  window.height = std::clamp(window.height, 640.0, 4320.0);
  window.zoom = std::clamp(window.zoom, 0.5, 2.0);
}

}  // namespace

Settings load_settings(const std::filesystem::path& config_dir) {
  const auto text = read_configuration_file(config_dir / kSettingsFileName);
  std::optional<Settings> decoded = text ? decode_settings(*text) : std::nullopt;
  // Any problem with the file gives the defaults (something else than a regular file in its place,
  // a named pipe or a device, and a file beyond the limit included: the start never waits on it
  // nor fills the memory with it); the file stays as it is until the next save, which keeps a
  // regular file aside before writing.
  Settings settings = decoded ? std::move(*decoded) : Settings{};
  std::erase_if(settings.servers,
                [](const ServerProfile& profile) { return !url_is_normalized(profile.url); });
  bring_within_bounds(settings.window);
  return settings;
}

void add_seed_profile(Settings& settings, std::string_view address) {
  auto url = normalize_server_address(address);
  if (!url) return;
  ServerProfile profile;
  profile.url = url->href();
  profile.label = default_server_label(*url);
  settings.active = profile.url;
  settings.servers.push_back(std::move(profile));
}

void settle_active(Settings& settings) {
  if (settings.servers.empty()) {
    settings.active.clear();
  } else if (std::none_of(settings.servers.begin(), settings.servers.end(),
                          [&](const ServerProfile& p) { return p.url == settings.active; })) {
    settings.active = settings.servers.front().url;
  }
  settings.version = 1;
}

Status save_settings(const std::filesystem::path& config_dir, const Settings& settings) {
  std::error_code ec;
  std::filesystem::create_directories(config_dir, ec);
  if (ec || !std::filesystem::is_directory(config_dir, ec)) {
    return error(std::string(kConfigDirUnavailable));
  }
  // Serialisation cannot fail: every value has a text form (see serialize_settings).
  const std::string text = serialize_settings(settings);
  const auto target = config_dir / kSettingsFileName;
  // The record started from the defaults without a file it could not read: that file still holds
  // the user's servers, and is kept before anything replaces it.
  const auto is_settings = [](std::string_view file) { return decode_settings(file).has_value(); };
  if (!set_aside_unreadable(target, is_settings)) return error(std::string(kSettingsNotSaved));
  return replace_file_durably(target, text, kSettingsNotSaved);
}

}  // namespace qora::shell
