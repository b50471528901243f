#pragma once
// The launcher page's files, compressed into the executable at build time (see tools/).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qora::assets {

struct LauncherAsset {
  std::string_view key;           // path from the page folder, with a leading "/"
  std::string_view content_type;  // "text/html", "text/javascript", "text/css", "image/png"
  std::size_t size;               // bytes once decompressed
  std::string_view brotli;        // the stored Brotli stream
};

inline constexpr std::size_t kLauncherAssetCount = 7;

extern const std::array<LauncherAsset, kLauncherAssetCount> LAUNCHER_ASSETS;
extern const std::array<std::size_t, kLauncherAssetCount> LAUNCHER_ASSET_ORDER;
// "'sha256-…'" sources of the toolbar script, then the page's script.
extern const std::array<std::string_view, 2> LAUNCHER_SCRIPT_HASHES;
// The default window icon, 32 x 32 RGBA.
extern const std::string_view WINDOW_ICON_RGBA;

const LauncherAsset* find_launcher_asset(std::string_view key);

// The decompressed bytes, or nothing when the stored stream is damaged.
std::optional<std::string> decompress_asset(const LauncherAsset& asset);

}  // namespace qora::assets
