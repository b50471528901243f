#pragma once
// The windows' icon: the desktop's themed icon of the application, or the 32 x 32 RGBA pixels
// compiled into the program (row after row) when no icon theme holds it.
#include <filesystem>
#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qora::gtk {

// A new pixbuf, or null when the pixels are not exactly one 32 x 32 RGBA image.
GdkPixbuf* window_icon(std::string_view rgba);

// Makes `icon_name` every window's icon, looked up in the icon themes and in `icon_dir` (the
// prefix's own share/icons, for a copy installed outside the desktop's data folders); the
// compiled-in pixels stand in when neither holds it. Main thread, once the toolkit runs.
void use_application_icon(const std::string& icon_name, const std::filesystem::path& icon_dir,
                          std::string_view fallback_rgba);

}  // namespace qora::gtk
