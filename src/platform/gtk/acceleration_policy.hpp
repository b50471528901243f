#pragma once
// WebKit's hardware-acceleration policy. WebKit's own default stands unless the user sets
// QORA_HARDWARE_ACCELERATION to "always" or "never" (for example when a GPU misbehaves, or to
// draw without compositing under a software renderer).
#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace qora::gtk {

// The policy that the value of QORA_HARDWARE_ACCELERATION asks for, or nothing to keep WebKit's
// default (unset or an unknown value).
std::optional<WebKitHardwareAccelerationPolicy> choose_acceleration(std::string_view override_value);

// The value of QORA_HARDWARE_ACCELERATION in this process's environment; empty when unset.
std::string_view acceleration_override();

}  // namespace qora::gtk
