#include "update/update_check.hpp"

namespace qora::update {

// Starts the manual check; until this build has an updater there is nothing to check.
void manual_update_check(platform::App&) {}

}  // namespace qora::update
