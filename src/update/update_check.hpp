#pragma once
// Looking for a newer release: once per run by itself (silent unless it finds one), and whenever
// the user asks from the menu (every outcome shown).
#include "platform/platform.hpp"
#include "update/updater.hpp"

namespace qora::update {

// The menu's check: reports every outcome in a banner.
void manual_update_check(platform::App& app);

// Starts `check_for_update` with the compiled updater settings on a task and returns at once.
void start_update_check(platform::App& app, bool manual);

// Finds the service, asks it, keeps a found update in `Pending` and shows the banner: always for
// a found update, only for a manual check otherwise.
void check_for_update(platform::App& app, bool manual, const UpdaterConfig& config);

}  // namespace qora::update
