#pragma once
// The ids of the program's menu items: the whole vocabulary of the menu events.
#include <string_view>

namespace qora::menu {

inline constexpr std::string_view kUpdate = "update";
inline constexpr std::string_view kDefaultApp = "default-app";
inline constexpr std::string_view kServer = "server";
inline constexpr std::string_view kQuit = "quit";
// Followed by the id of a row of MENU_PAGES.
inline constexpr std::string_view kPagePrefix = "page:";
inline constexpr std::string_view kFull = "full";
inline constexpr std::string_view kReload = "reload";
inline constexpr std::string_view kZoomIn = "zoom-in";
inline constexpr std::string_view kZoomOut = "zoom-out";
inline constexpr std::string_view kZoomReset = "zoom-reset";

}  // namespace qora::menu
