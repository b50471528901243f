#pragma once
// The default window icon ships as 32 x 32 RGBA pixels, row after row.
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qora::gtk {

// A new pixbuf, or null when the pixels are not exactly one 32 x 32 RGBA image.
GdkPixbuf* window_icon(std::string_view rgba);

}  // namespace qora::gtk
