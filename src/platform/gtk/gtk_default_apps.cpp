/*
 * Looks up the desktop entry named from the identifier through GIO anew on each call. It then
 * reports whether that entry exists, or makes it the default for a MIME type.
 */
#include "platform/gtk/gtk_default_apps.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/gtk/glib_failure.hpp"

namespace qora::gtk {

bool GtkDefaultApps::is_installed() {
  // GIO looks for the entry in the desktop's data folders, as the desktop itself does.
  GDesktopAppInfo* entry = g_desktop_app_info_new(desktop_id_.c_str());
  if (!entry) return false;
  g_object_unref(entry);
  return true;
}

Status GtkDefaultApps::set_default_for_type(const std::string& mime_type) {
  GDesktopAppInfo* entry = g_desktop_app_info_new(desktop_id_.c_str());
  if (!entry) return error("L\u2019application n\u2019est pas install\u00e9e sur ce bureau.");
  GError* failure = nullptr;
  const gboolean done =
      g_app_info_set_as_default_for_type(G_APP_INFO(entry), mime_type.c_str(), &failure);
  // The entry is released on both paths before the outcome is used, and glib_failure frees the
  // error.
  g_object_unref(entry);
  if (done) return success();
  return glib_failure("Le bureau a refus\u00e9 le type " + mime_type, failure);
}

}  // namespace qora::gtk
