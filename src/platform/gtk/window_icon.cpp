#include "platform/gtk/window_icon.hpp"

namespace qora::gtk {

namespace {
constexpr int kSide = 32;
constexpr int kRowBytes = kSide * 4;
}  // namespace

GdkPixbuf* window_icon(std::string_view rgba) {
  if (rgba.size() != static_cast<std::size_t>(kRowBytes) * kSide) return nullptr;
  GBytes* pixels = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kRowBytes);
  g_bytes_unref(pixels);
  return icon;
}

}  // namespace qora::gtk
