/*
 * Installs the update that a check left in Pending. The task takes the update out under the mutex,
 * downloads and installs it while the application is not quitting, and then restarts into the
 * program under the install prefix. A failed install shows a banner and leaves nothing pending.
 */
#include "update/update_install.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "update/banner.hpp"
#include "update/compiled_updater.hpp"
#include "update/install_prefix.hpp"
#include "update/package_archive.hpp"
#include "update/pending.hpp"
#include "update/restart.hpp"

namespace qora::update {

bool update_offered(platform::App& app) {
  const auto pending = app.state<Pending>();
  if (!pending) return false;
  std::lock_guard lock(pending->mutex);
  return pending->update.has_value();
}

void start_update_install(platform::App& app) {
  app.spawn([&app] {
    const auto pending = app.state<Pending>();
    // Without a Pending state the install runs with no prefix.
    auto prefix = pending ? pending->install_prefix : std::nullopt;
    install_update_task(app, compiled_updater_config(std::move(prefix)));
  });
}

void install_update_task(platform::App& app, const UpdaterConfig& config) {
  const auto pending = app.state<Pending>();
  if (!pending) return;
  std::optional<PendingUpdate> update;
  {
    std::lock_guard lock(pending->mutex);
    // Taking the update out under the lock means that of two requests only one gets it; the other
    // ends at the next line.
    update = std::exchange(pending->update, std::nullopt);
  }
  if (!update) return;

  show_update_banner(app, install_started_banner());
  // Quitting stops the download at once; after the user quit nothing more is installed, shown
  // or restarted.
  const Cancelled quitting = [&app] { return app.ending(); };
  if (auto installed = download_and_install(*update, config, quitting); !installed) {
    // A failure caused by quitting shows nothing.
    if (app.ending()) return;
    // Repair advice is asked for only when a prefix is known.
    const bool needs_repair = config.prefix && install_needs_repair(*config.prefix);
    show_update_banner(app, install_failed_banner(installed.error_text(), needs_repair));
    return;
  }
  if (app.ending()) return;
  // This is reached only after a successful install while the application is not quitting.
  restart_into(app, *config.prefix / kProgramPath, update->version);
}

}  // namespace qora::update
