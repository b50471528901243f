/*
 * Names the program and its windows' class, and reads and ends the launch feedback a second launch
 * brings along.
 */
#include "platform/gtk/desktop_identity.hpp"

#include <gdk/gdk.h>

namespace qora::gtk {

void name_program(const std::string& identifier) { g_set_prgname(identifier.c_str()); }

void name_window_class(const std::string& identifier) {
  gdk_set_program_class(identifier.c_str());
}

std::string launch_feedback_id(GApplicationCommandLine* command_line) {
  GVariant* data = g_application_command_line_get_platform_data(command_line);
  if (!data) return {};
  std::string id;
  const char* value = nullptr;
  // "&s" borrows the string from data, so it is copied before data is released.
  if (g_variant_lookup(data, "desktop-startup-id", "&s", &value) && value) id = value;
  g_variant_unref(data);
  return id;
}

void end_launch_feedback(const std::string& id) {
  if (!id.empty()) gdk_notify_startup_complete_with_id(id.c_str());
}

}  // namespace qora::gtk
