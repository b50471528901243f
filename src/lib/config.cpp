#include "lib/config.hpp"

#include <charconv>

#include "assets/launcher_assets.hpp"

namespace qora::lib {

using namespace qora::assets;

#ifdef QORA_TEST_UPDATER_KEY_BASE64
// A test build: the key whose secret half the tests hold.
const std::string_view kUpdaterPublicKey = QORA_TEST_UPDATER_KEY_BASE64;
#else
// The project's own minisign key (flavors/vantrel/updater.pub); only its public half is here.
const std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEZGRkJCRTdDNjFDRTNEQjYKUldTMlBjNWhmTDc3LzJsdU10VzFkT3JGbktmS0J5L3orKytrNGl0elJ1ZmFVWDVxM05HNjN4azkK";
#endif

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    // No sign and no leading zero, as semantic versions require.
    if (at == end || *at < '0' || *at > '9' || (*at == '0' && at + 1 != end && at[1] != '.'))
      return std::nullopt;
    auto [next, ec] = std::from_chars(at, end, *parts[i]);
    if (ec != std::errc()) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return version;
}

std::string launcher_html_policy() {
  std::string policy(kLauncherPolicy);
  for (auto hash : LAUNCHER_SCRIPT_HASHES) {
    policy += ' ';
    policy += hash;
  }
  policy += "; frame-src 'none'";
  return policy;
}

std::optional<platform::SchemeResponse> launcher_asset_response(std::string_view path) {
  const LauncherAsset* asset = find_launcher_asset(path);
  if (!asset) return std::nullopt;
  auto bytes = decompress_asset(*asset);
  if (!bytes) return std::nullopt;
  platform::SchemeResponse response;
  response.status = 200;
  response.content_type = std::string(asset->content_type);
  response.body = std::move(*bytes);
  if (asset->content_type == "text/html") {
    response.headers.emplace_back("Content-Security-Policy", launcher_html_policy());
  }
  return response;
}

platform::AppContext generated_context() {
  if (!parse_semantic_version(kAppVersion)) {
    // The version is a constant of this build; a text that does not parse is a build mistake.
    std::abort();
  }
  platform::AppContext context;
  context.product_name = std::string(kProductName);
  context.identifier = std::string(kBundleIdentifier);
  context.version = std::string(kAppVersion);
  context.deep_link_schemes = {std::string(kDeepLinkScheme)};
  context.updater_public_key = std::string(kUpdaterPublicKey);
  context.launcher_scheme = std::string(kLauncherScheme);
  context.launcher_host = std::string(kLauncherHost);
  context.launcher_asset = launcher_asset_response;
  context.window_icon_rgba = WINDOW_ICON_RGBA;
  context.icon_name = std::string(kIconName);
  return context;
}

}  // namespace qora::lib
