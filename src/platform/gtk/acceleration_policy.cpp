#include "platform/gtk/acceleration_policy.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qora::gtk {

namespace {

constexpr const char* kOverrideVariable = "QORA_HARDWARE_ACCELERATION";
constexpr const char* kRenderNodeDir = "/dev/dri";

bool has_usable_render_node() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(kRenderNodeDir, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> choose_acceleration(const RendererFacts& facts) {
  if (facts.override_value == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (facts.override_value == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (facts.software_forced || !facts.usable_render_node) {
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return std::nullopt;
}

RendererFacts current_renderer_facts() {
  RendererFacts facts;
  if (const char* value = std::getenv(kOverrideVariable)) facts.override_value = value;
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  facts.software_forced = software && *software && std::string_view(software) != "0";
  facts.usable_render_node = has_usable_render_node();
  return facts;
}

}  // namespace qora::gtk
