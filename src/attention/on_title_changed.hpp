#pragma once
// A shell window's page has a new title: remember what it announces, show the unread count on
// the launcher badge, call the user to a background window when a call begins or the count
// grows, and give the window the page's title with the product name.
#include <string>

#include "platform/platform.hpp"

namespace qora::attention {

inline constexpr std::string_view kCallTitle = "QORA \u2014 Appel entrant";
inline constexpr std::string_view kCallBodyWithoutDetail =
    "Un appel ou une r\u00e9union Parlo Meet vous attend.";
inline constexpr std::string_view kCallBodyEnd = "Ouvrez QORA pour rejoindre ou refuser.";
inline constexpr std::string_view kUnreadTitle = "QORA";
// One notification of each kind at most on the desktop: a new one takes the place of the last.
inline constexpr std::string_view kCallNotification = "call";
inline constexpr std::string_view kUnreadNotification = "unread";

std::string call_body(const std::string& detail);
std::string unread_body(std::int64_t increase, std::int64_t total);
// The window title for a page title: the product name alone, the page title when it already
// names the product, or both joined by " — ".
std::string window_title(std::string_view page_title, std::string_view product_name);

// Every failure on the way (badge, focus, attention, notification, title) is dropped; a focus
// that cannot be read only skips calling the user.
void on_title_changed(platform::App& app, const std::string& label, const std::string& title);

}  // namespace qora::attention
