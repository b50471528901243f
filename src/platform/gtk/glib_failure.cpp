/*
 * Joins the caller's text with GLib's reason, if any, and frees the error.
 */
#include "platform/gtk/glib_failure.hpp"

namespace qora::gtk {

Status glib_failure(std::string text, GError* failure) {
  if (failure) {
    text += " : ";
    text += failure->message;
    g_error_free(failure);
  }
  return error(text + ".");
}

}  // namespace qora::gtk
