#pragma once
// The update check the user asks for from the menu.
#include "platform/platform.hpp"

namespace qora::update {

// Starts a manual update check, which tells the user what it found, even that nothing is new.
void manual_update_check(platform::App& app);

}  // namespace qora::update
