/*
 * A restart takes two steps: releasing the bus name the running instance holds, then replacing the
 * process image with the new program.
 */
#include "platform/gtk/restart_program.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qora::gtk {

void release_instance_name(GApplication* application) {
  if (!application) return;
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const char* name = g_application_get_application_id(application);
  if (!bus || !name) return;
  // Waits up to 5000 ms. A failed release is ignored, and any answer is only freed.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (answer) g_variant_unref(answer);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void exec_program(const std::filesystem::path& program) {
  std::string path = program.string();
  // argv holds only the program path as argv[0], so the new program gets no arguments.
  char* const argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
  std::fprintf(stderr, "restart: %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace qora::gtk
