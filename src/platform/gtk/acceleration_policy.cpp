/*
 * Gathers facts about this machine's renderer from the environment, the render nodes and the
 * session bus, and turns them into a WebKit acceleration policy or none. The override beats
 * everything else. A running screen reader keeps WebKit's default. Otherwise, no usable render
 * node or forced software rendering gives the plain path.
 */
#include "platform/gtk/acceleration_policy.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gio/gio.h>

namespace qora::gtk {

namespace {

constexpr const char* kOverrideVariable = "QORA_HARDWARE_ACCELERATION";
constexpr const char* kRenderNodeDir = "/dev/dri";
constexpr int kScreenReaderQueryMs = 250;

bool has_usable_render_node() {
  std::error_code ignored;
  // A missing or unreadable /dev/dri sets the error code and yields no entries, so the answer is
  // false.
  for (const auto& entry : std::filesystem::directory_iterator(kRenderNodeDir, ignored)) {
    const std::string name = entry.path().filename().string();
    // Only render nodes count, and only one this user may both read and write.
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// org.a11y.Status.ScreenReaderEnabled on the session bus. The accessibility bus is not started
// for the question: when it is not running, no screen reader is either.
bool screen_reader_running() {
  // Errors are dropped: no session bus reads as no screen reader.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kScreenReaderQueryMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  GVariant* value = nullptr;
  // The call already checked the reply type as (v), so this unpacking holds; the inner value is
  // tested for boolean before it is read.
  g_variant_get(reply, "(v)", &value);
  const bool enabled =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled;
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> choose_acceleration(const RendererFacts& facts) {
  if (facts.override_value == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (facts.override_value == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (facts.screen_reader) return std::nullopt;
  if (facts.software_forced || !facts.usable_render_node) {
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return std::nullopt;
}

RendererFacts current_renderer_facts() {
  RendererFacts facts;
  if (const char* value = std::getenv(kOverrideVariable)) facts.override_value = value;
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty or "0" all leave software rendering unforced; any other value, even "false",
  // forces it.
  facts.software_forced = software && *software && std::string_view(software) != "0";
  facts.usable_render_node = has_usable_render_node();
  // A bus round trip at start-up, paid only where it can matter: where the plain path would be
  // chosen.
  if (facts.software_forced || !facts.usable_render_node) {
    facts.screen_reader = screen_reader_running();
  }
  return facts;
}

}  // namespace qora::gtk
