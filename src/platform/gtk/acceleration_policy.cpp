#include "platform/gtk/acceleration_policy.hpp"

#include <cstdlib>

namespace qora::gtk {

std::optional<WebKitHardwareAccelerationPolicy> choose_acceleration(std::string_view override_value) {
  if (override_value == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (override_value == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  return std::nullopt;
}

std::string_view acceleration_override() {
  const char* value = std::getenv("QORA_HARDWARE_ACCELERATION");
  return value ? value : "";
}

}  // namespace qora::gtk
