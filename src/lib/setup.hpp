#pragma once
// The setup step: loads what survives between runs, makes the shared states available to every
// handler, creates the launcher window and lets the start routing choose the first window.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::lib {

inline constexpr std::string_view kSeedFileName = "server-url.txt";
inline constexpr std::string_view kSeedVariable = "QORA_APP_URL";
inline constexpr std::string_view kRegistryFileName = "fichiers.json";

// Runs once on the main thread when the event loop is ready, before any window exists. Fails only
// when the configuration folder cannot be resolved or the launcher window cannot be built.
Status setup_app(platform::App& app);

// The server address to seed an empty server list with: the whole text of "server-url.txt", or,
// only when that file cannot be read as UTF-8 text, the value of QORA_APP_URL. Neither source is
// ever changed.
std::optional<std::string> read_seed_address(const std::filesystem::path& config_dir);

}  // namespace qora::lib
