#pragma once
// The compiled configuration: everything fixed when the application is built and handed to the
// platform at start.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::lib {

inline constexpr std::string_view kProductName = "QORA Vantrel";
inline constexpr std::string_view kBundleIdentifier = "org.qora.vantrel.desktop";
// The version the updater reports and compares.
inline constexpr std::string_view kAppVersion = "0.2.4";
// The shell's own version text, shown to pages and servers. Not derived from kAppVersion.
inline constexpr std::string_view kShellVersion = "0.1.0";
inline constexpr std::string_view kDeepLinkScheme = "qora-vantrel";
// The themed icon installed under share/icons/hicolor and named by the desktop entry's Icon=.
inline constexpr std::string_view kIconName = "qora-vantrel";
// The platform this build runs on, as pages and the launcher are told.
inline constexpr std::string_view kShellOs = "linux";

struct PackageInfo {
  std::string_view name;
  std::string_view version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};
inline constexpr PackageInfo kPackageInfo{
    "QORA Vantrel", "0.2.4", "QORA", "QORA Dalvor \u2014 application desktop d\u00e9di\u00e9e",
    "qora-dalvor-desktop"};

inline constexpr std::string_view kLauncherPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'";

// The launcher page's own origin on this build.
inline constexpr std::string_view kLauncherScheme = "qora-app";
inline constexpr std::string_view kLauncherHost = "localhost";
inline constexpr std::string_view kLauncherEntry = "qora-app://localhost/index.html";

// minisign public key (base64 of the two-line key file) against which updates are verified.
extern const std::string_view kUpdaterPublicKey;

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};
// Parses "MAJOR.MINOR.PATCH"; anything else is nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The Content-Security-Policy of an HTML answer: the policy with the script hashes added to
// script-src, and no frames at all (a message from a frame would look like the page's own).
std::string launcher_html_policy();

// The answer for a path of the launcher origin, or nothing (404).
std::optional<platform::SchemeResponse> launcher_asset_response(std::string_view path);

// Assembles the configuration value handed to the platform.
platform::AppContext generated_context();

}  // namespace qora::lib
