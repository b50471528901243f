/*
 * Fills an UpdaterConfig from compiled-in values: key, running version, machine architecture,
 * compiled trust store, and the prefix given.
 */
#include "update/compiled_updater.hpp"

#include <utility>

#include "lib/config.hpp"

namespace qora::update {

UpdaterConfig compiled_updater_config(std::optional<std::filesystem::path> prefix) {
  UpdaterConfig config;
  config.public_key = std::string(lib::kUpdaterPublicKey);
  config.running_version = std::string(lib::kAppVersion);
  config.arch = machine_architecture();
  config.transport.trust = probe::TrustStore::compiled();
  // The agent string carries the same version as running_version.
  config.transport.user_agent = "QORA-Vantrel-Updater/" + std::string(lib::kAppVersion);
  config.prefix = std::move(prefix);
  return config;
}

}  // namespace qora::update
