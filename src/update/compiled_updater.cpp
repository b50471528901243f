#include "update/compiled_updater.hpp"

#include "lib/config.hpp"
#include "update/install_prefix.hpp"

namespace qora::update {

UpdaterConfig compiled_updater_config() {
  UpdaterConfig config;
  config.public_key = std::string(lib::kUpdaterPublicKey);
  config.running_version = std::string(lib::kAppVersion);
  config.arch = machine_architecture();
  config.transport.trust = probe::TrustStore::compiled();
  config.transport.user_agent = "QORA-Vantrel-Updater/" + std::string(lib::kAppVersion);
  config.prefix = running_prefix();
  return config;
}

}  // namespace qora::update
