#pragma once
// Installing the update that the last check found, when the user accepts the banner's offer.
#include "platform/platform.hpp"

namespace qora::update {

// Starts the install on a task of the async runtime and returns at once. Until this build has an
// updater the task only takes the offered update out of `Pending`, the first step of every
// install, so that a second request finds nothing; nothing is downloaded or shown.
void start_update_install(platform::App& app);

}  // namespace qora::update
