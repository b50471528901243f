#pragma once
// The updater settings of the compiled configuration: its public key and application version,
// the compiled-in authorities, this machine's architecture, and the prefix to install into.
#include <filesystem>
#include <optional>

#include "update/updater.hpp"

namespace qora::update {

UpdaterConfig compiled_updater_config(std::optional<std::filesystem::path> prefix = std::nullopt);

}  // namespace qora::update
