#pragma once
// What a shell window may load in place, and what becomes something else: the two reserved
// routes turn into native actions, cloud pages go to the sibling application, and every other
// page leaves for the desktop's default applications. The launcher window has a filter of its
// own that keeps it on its embedded pages.
#include <array>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "util/url.hpp"

namespace qora::shell {

// Accepted by the update banner: starts installing the update it offered.
inline constexpr std::string_view kUpdateInstallRoute = "/__qora_update__/install";

// The path prefixes a shell window loads in place from its own origin (besides "/" itself).
inline constexpr std::array<std::string_view, 15> PLATFORM_ROUTES{
    "/dalvor/",        "/collaboration/cloud/api/", "/collaboration/cloud/file/",
    "/cloud/",         "/prompt/",                  "/agenda/",
    "/sceaux/",        "/v/",                       "/login/",
    "/logout/",        "/session-locked/",          "/invitation/accept/",
    "/inscription/",   "/static/",                  "/media/",
};

// Paths compared byte for byte, as the URL parser writes them (percent-encoded, no query).
bool is_cloud_path(std::string_view path);
bool is_platform_route(std::string_view path);

// The policy of every navigation a shell window submits, redirects and frames included: true
// loads the URL in place. Actions outside the page (browser, sibling application, server
// settings) are taken only for navigations the user started; the others are just refused.
bool on_navigation(platform::App& app, const url::Origin& window_origin,
                   const platform::NavigationRequest& request);

// A page asked for a new window. The engine never builds one itself: a pop-up of the shell is
// built on a task, or the URL goes where `on_navigation` would send it.
void on_new_window(platform::App& app, const url::Origin& window_origin,
                   const platform::NewWindowRequest& request);

// A page that starts loading drops the unsaved-changes mark of the page before it.
void on_page_load(platform::App& app, const std::string& label, platform::PageLoad event);

// The launcher window loads its own embedded pages and nothing else.
bool on_settings_navigation(platform::App& app, const platform::NavigationRequest& request);

}  // namespace qora::shell
