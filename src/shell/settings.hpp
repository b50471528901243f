#pragma once
// The persistent settings: saved servers, the active one, automatic opening, and the geometry
// and zoom of the platform window, kept in "desktop-settings.json".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace qora::shell {

struct ServerProfile {
  std::string url;
  std::string label;
  std::uint64_t last_ok = 0;
  std::uint64_t last_latency_ms = 0;
  std::uint64_t last_opened = 0;
  bool operator==(const ServerProfile&) const = default;
};

struct WindowState {
  double width = 1440.0;
  double height = 920.0;
  bool maximized = false;
  double zoom = 1.0;
  bool operator==(const WindowState&) const = default;
};

struct Settings {
  std::uint32_t version = 1;
  std::string active;
  bool auto_open = true;
  std::vector<ServerProfile> servers;
  WindowState window;
  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsFileName = "desktop-settings.json";
inline constexpr std::string_view kConfigDirUnavailable = "R\u00e9pertoire de configuration indisponible.";
inline constexpr std::string_view kSettingsNotSerializable = "R\u00e9glages non s\u00e9rialisables.";
inline constexpr std::string_view kSettingsNotSaved = "Configuration non enregistrable.";
inline constexpr std::string_view kSettingsUnavailable = "R\u00e9glages indisponibles.";

// Reads and repairs the file; never fails (defaults on any problem).
Settings load_settings(const std::filesystem::path& config_dir);
void add_seed_profile(Settings& settings, std::string_view address);
void settle_active(Settings& settings);
// The exact text written to the file.
std::string serialize_settings(const Settings& settings);
// The caller holds the settings lock for the whole call. A file there that cannot be read as
// settings is first kept aside as "desktop-settings.json.illisible-<UTC time>"; when it cannot
// be, nothing is written and the save fails.
Status save_settings(const std::filesystem::path& config_dir, const Settings& settings);

// Geometry values that may be stored: finite and positive. A window query that gives anything
// else keeps the previous value, so the file never holds a value that the next start refuses.
bool is_storable_geometry(double value);

}  // namespace qora::shell
