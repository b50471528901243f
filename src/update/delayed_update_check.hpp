#pragma once
// The run's automatic update check, started once a while after start so that it never competes
// with the first window for the network or the user's attention.
#include <chrono>

#include "platform/platform.hpp"

namespace qora::update {

// How long after the start routing the automatic check begins.
inline constexpr std::chrono::milliseconds kAutomaticCheckDelay{8000};

// Runs on the main loop when kAutomaticCheckDelay has passed (the start routing sets the timer)
// and starts the automatic check, which stays silent unless it finds an update. Beside it, a
// task removes what an install cut short left in the prefix (the old resources among it), once
// per run and without holding up the start.
void delayed_update_check(platform::App& app);

}  // namespace qora::update
