#pragma once
// The updater settings of the compiled configuration: its public key and application version,
// the compiled-in authorities, this machine's architecture and the running program's prefix.
#include "update/updater.hpp"

namespace qora::update {

UpdaterConfig compiled_updater_config();

}  // namespace qora::update
