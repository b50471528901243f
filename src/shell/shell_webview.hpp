#pragma once
// The web view shared by the shell windows ("main", "local" and the pop-ups): the pages they show
// belong to the platform or to the local mode, never to the application, so each of them gets the
// same start-of-document script and the same policy handlers.
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "util/url.hpp"

namespace qora::shell {

// The route of the server settings: a link to it is how a platform page, which has no access to
// the launcher's commands, asks for them.
inline constexpr std::string_view kServerSettingsRoute = "/__qora_desktop_server_settings__";
// The scheme of the local mode's pages, served by the application itself.
inline constexpr std::string_view kLocalScheme = "qora-local";

// The text run at document start in the top-level document of every page of a shell window:
// the frozen `window.QORADesktopShell` object, a line feed, then the toolbar script of the
// launcher assets.
const std::string& shell_init_script();

// True for the pages of the local mode: the "qora-local" scheme only. The look-alike http URLs
// with the host "qora-local.localhost" are not served by this build; they would reach the network.
bool is_local_url(const url::Url& url);

// The web view options of a shell window: label, start URL, the initialisation script and the
// navigation, new-window, page-load, title, download and print handlers. `window_origin` is the
// origin the window belongs to for its whole life ("main": its server; "local": its own opaque
// origin; a pop-up: its opener's). The caller adds title, size and the other window settings.
platform::WindowOptions shell_window_config(platform::App& app, const std::string& label,
                                            const url::Url& start_url,
                                            const url::Origin& window_origin);

}  // namespace qora::shell
