/*
 * Sets the default icon of every window: a themed icon found by name, otherwise a pixbuf made from
 * the compiled-in RGBA pixels.
 */
#include "platform/gtk/window_icon.hpp"

#include <gtk/gtk.h>

namespace qora::gtk {

namespace {
constexpr int kSide = 32;
constexpr int kRowBytes = kSide * 4;
}  // namespace

GdkPixbuf* window_icon(std::string_view rgba) {
  // 32 pixels of 4 bytes make 128 bytes a row, so exactly 4096 bytes are required; any other size,
  // empty included, gives null.
  if (rgba.size() != static_cast<std::size_t>(kRowBytes) * kSide) return nullptr;
  GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kRowBytes);
  // The pixbuf holds its own reference to the bytes, so dropping this one leaves the icon valid.
  g_bytes_unref(pixels);
  return icon;
}

void use_application_icon(const std::string& icon_name, const std::filesystem::path& icon_dir,
                          std::string_view fallback_rgba) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  // Appended before the lookup so that the check below also finds icons under icon_dir.
  if (!icon_dir.empty()) gtk_icon_theme_append_search_path(theme, icon_dir.c_str());
  if (!icon_name.empty() && gtk_icon_theme_has_icon(theme, icon_name.c_str())) {
    gtk_window_set_default_icon_name(icon_name.c_str());
    return;
  }
  if (GdkPixbuf* icon = window_icon(fallback_rgba)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
}

}  // namespace qora::gtk
