#include "shell/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "shell/server_address.hpp"
#include "shell/settings_reader.hpp"
#include "util/durable_write.hpp"

namespace qora::shell {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";

// Any read error, a directory in the file's place included, is a file that cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void bring_within_bounds(WindowState& window) {
  window.width = std::clamp(window.width, 860.0, 7680.0);
  window.height = std::clamp(window.height, 640.0, 4320.0);
  window.zoom = std::clamp(window.zoom, 0.5, 2.0);
}

}  // namespace

Settings load_settings(const std::filesystem::path& config_dir) {
  const auto text = read_whole_file(config_dir / kSettingsFileName);
  std::optional<Settings> decoded = text ? decode_settings(*text) : std::nullopt;
  // Any problem with the file gives the defaults; the file stays as it is until the next save.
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
  auto temp = target;
  temp += kTempSuffix;
  return replace_file_durably(target, temp, text, kSettingsNotSaved);
}

}  // namespace qora::shell
