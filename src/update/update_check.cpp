/*
 * Runs one update check: service origin, endpoint, Updater, then the query. A found update is
 * stored in Pending under its mutex before its banner is shown, so an install started from that
 * banner finds the update.
 */
#include "update/update_check.hpp"

#include <mutex>

#include "update/banner.hpp"
#include "update/compiled_updater.hpp"
#include "update/pending.hpp"
#include "update/service_origin.hpp"
#include "util/url.hpp"

namespace qora::update {

void manual_update_check(platform::App& app) { start_update_check(app, true); }

void start_update_check(platform::App& app, bool manual) {
  app.spawn([&app, manual] { check_for_update(app, manual, compiled_updater_config()); });
}

void check_for_update(platform::App& app, bool manual, const UpdaterConfig& config) {
  // An automatic check stays silent on every outcome except a found update, whose banner is shown
  // either way.
  const auto report = [&](const BannerMessage& message) {
    if (manual) show_update_banner(app, message);
  };
  const auto origin = update_service_origin(app);
  if (!origin) return report(no_origin_banner());
  const std::string endpoint = update_endpoint(*origin);
  // The endpoint, placeholders included, must still parse as a URL; if it does not, this is
  // reported like a missing service.
  if (!url::parse(endpoint)) return report(no_origin_banner());
  const auto updater = Updater::create(endpoint, config);
  if (!updater) return report(no_updater_banner(updater.error_text()));
  auto found = updater->check();
  if (!found) return report(check_error_banner(found.error_text()));
  if (!*found) return report(up_to_date_banner());

  const PendingUpdate& update = **found;
  const BannerMessage banner = update_found_banner(update.version, update.current_version, update.notes);
  // Without a Pending state the banner is still shown, but nothing is kept for an install to take.
  if (const auto pending = app.state<Pending>()) {
    std::lock_guard lock(pending->mutex);
    pending->update = update;
  }
  show_update_banner(app, banner);
}

}  // namespace qora::update
