/*
 * Finds the https origin of the update service and builds the check endpoint from it. A flavour
 * with a compiled public server always uses that server; otherwise the active server from a
 * snapshot of the settings is used.
 */
#include "update/service_origin.hpp"

#include "module/flavour.hpp"
#include "shell/app_state.hpp"
#include "shell/server_address.hpp"
#include "util/url.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kNoOrigin = "aucun serveur de mises \u00e0 jour";

Result<std::string> origin_of(const url::Url& url) {
  if (url.scheme() != "https" || url.host_text().empty()) return error(std::string(kNoOrigin));
  std::string origin = "https://" + url.host_text();
  if (url.port()) origin += ":" + std::to_string(*url.port());
  return origin;
}

}  // namespace

Result<std::string> https_origin_of(std::string_view address) {
  const auto url = url::parse(address);
  if (!url) return error(std::string(kNoOrigin));
  return origin_of(*url);
}

Result<std::string> update_service_origin(platform::App& app) {
  if (const std::string_view public_site = module::public_server(); !public_site.empty()) {
    return https_origin_of(public_site);
  }
  const auto state = app.state<shell::AppState>();
  if (!state) return error(std::string(kNoOrigin));
  const auto active = shell::active_server(shell::settings_snapshot(*state).active);
  // The settings' own error for a missing or bad active server is passed on unchanged.
  if (!active) return active.error();
  return origin_of(*active);
}

std::string update_endpoint(std::string_view origin) {
  return std::string(origin) + "/api/v1/apps/updates/" + std::string(module::UPDATE_CHANNEL) +
         "/{{target}}/{{arch}}/{{current_version}}/";
}

}  // namespace qora::update
