#include "assets/launcher_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace qora::assets {

const LauncherAsset* find_launcher_asset(std::string_view key) {
  auto it = std::lower_bound(
      LAUNCHER_ASSET_ORDER.begin(), LAUNCHER_ASSET_ORDER.end(), key,
      [](std::size_t index, std::string_view k) { return LAUNCHER_ASSETS[index].key < k; });
  if (it == LAUNCHER_ASSET_ORDER.end() || LAUNCHER_ASSETS[*it].key != key) return nullptr;
  return &LAUNCHER_ASSETS[*it];
}

std::optional<std::string> decompress_asset(const LauncherAsset& asset) {
  std::string out(asset.size, '\0');
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.brotli.size(),
                                        reinterpret_cast<const uint8_t*>(asset.brotli.data()),
                                        &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

}  // namespace qora::assets
