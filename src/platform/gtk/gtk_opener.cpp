/*
 * Launches the desktop's default handler for a URI and turns a GLib failure into an error Status.
 */
#include "platform/gtk/gtk_opener.hpp"

#include <gio/gio.h>

#include "platform/gtk/glib_failure.hpp"

namespace qora::gtk {

Status GtkOpener::open_uri(const std::string& uri) {
  GError* failure = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return success();
  return glib_failure("Impossible d’ouvrir ce lien", failure);
}

}  // namespace qora::gtk
