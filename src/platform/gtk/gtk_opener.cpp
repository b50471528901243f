#include "platform/gtk/gtk_opener.hpp"

#include <gio/gio.h>

namespace qora::gtk {

Status GtkOpener::open_uri(const std::string& uri) {
  GError* failure = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return success();
  std::string text = "Impossible d’ouvrir ce lien";
  if (failure) {
    text += " : ";
    text += failure->message;
    g_error_free(failure);
  }
  return error(text + ".");
}

}  // namespace qora::gtk
