#pragma once
// Installing the update that the last check found, when the user accepts the banner's offer.
#include "platform/platform.hpp"
#include "update/updater.hpp"

namespace qora::update {

// Whether a check found an update that is still offered (not taken by an install).
bool update_offered(platform::App& app);

// Starts `install_update_task` with the compiled updater settings and the prefix found at start
// on a task, and returns at once.
void start_update_install(platform::App& app);

// Takes the update out of `Pending` (a second request finds nothing and ends), downloads, checks
// and installs it, then restarts into the new release; a failure is shown and the update dropped.
void install_update_task(platform::App& app, const UpdaterConfig& config);

}  // namespace qora::update
