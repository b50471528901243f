#include "shell/navigation_policy.hpp"

#include <algorithm>
#include <optional>

#include "cloud_handoff/cloud_handoff.hpp"
#include "cloud_handoff/external_opening.hpp"
#include "files/files.hpp"
#include "lib/config.hpp"
#include "shell/shell_webview.hpp"
#include "shell/windows.hpp"
#include "update/update_install.hpp"

namespace qora::shell {
namespace {

// A local page under "/login/" is a sign-in link of the offline pages: on this desktop, signing in
// means choosing a server in the launcher.
bool is_local_sign_in(std::string_view path) { return path.starts_with("/login/"); }

void start_popup(platform::App& app, const url::Url& url, const url::Origin& window_origin) {
  // Building a window from inside the engine's own callback is not allowed: a task does it.
  app.spawn([&app, url, window_origin] { (void)open_popup_window(app, url, window_origin); });
}

bool navigate_local(platform::App& app, const url::Url& url, bool user_initiated) {
  const std::string path = url.path();
  if (path == kServerSettingsRoute || is_local_sign_in(path)) {
    if (user_initiated) show_settings_window(app, true);
    return false;
  }
  return is_local_page(path);
}

bool navigate_elsewhere(platform::App& app, const url::Url& url, bool user_initiated) {
  // Frames and scripts use about:blank as an empty document; it shows nothing of anyone's.
  if (url.scheme() == "about") return url.href() == "about:blank";
  if (url.scheme() == "data") return false;
  if (user_initiated) cloud_handoff::open_externally(app, url);
  return false;
}

bool navigate_same_origin(platform::App& app, const url::Url& url, bool user_initiated) {
  const std::string path = url.path();
  if (path == kServerSettingsRoute) {
    if (user_initiated) show_settings_window(app, true);
    return false;
  }
  if (is_cloud_path(path)) {
    if (user_initiated) cloud_handoff::cloud_handoff_thread(app, url);
    return false;
  }
  if (is_platform_route(path)) return true;
  if (user_initiated) cloud_handoff::open_externally(app, url);
  return false;
}

// The update banner's accept button navigates to the install route. A page's script can do the
// same, or click the button itself, as often as it likes: only the user's own gesture accepts,
// and only an offer that is there to be accepted (not one a check finds a moment later). A
// redirect keeps the gesture of the click that led to it: the user's click on an ordinary link
// that a server sends on to the route accepts nothing.
void accept_update(platform::App& app, const platform::NavigationRequest& request) {
  if (request.user_gesture && !request.is_redirect && update::update_offered(app)) {
    update::start_update_install(app);
  }
}

bool is_launcher_origin(const url::Url& url) {
  return url.scheme() == lib::kLauncherScheme && url.host_text() == lib::kLauncherHost;
}

}  // namespace

bool is_cloud_path(std::string_view path) {
  return path.starts_with("/cloud/") || path == "/collaboration/cloud" ||
         path == "/collaboration/cloud/";
}

bool is_platform_route(std::string_view path) {
  return path == "/" || std::any_of(PLATFORM_ROUTES.begin(), PLATFORM_ROUTES.end(),
                                    [&](std::string_view prefix) { return path.starts_with(prefix); });
}

bool on_navigation(platform::App& app, const url::Origin& window_origin,
                   const platform::NavigationRequest& request) {
  // What cannot be read cannot be judged.
  std::optional<url::Url> url = url::parse(request.url);
  if (!url) return false;

  const bool local = is_local_url(*url);
  const bool same_origin = !local && url->origin().same_origin(window_origin);
  if (url->path() == kUpdateInstallRoute && (local || same_origin)) {
    accept_update(app, request);
    return false;
  }
  // Frame navigations reach this handler like the page's own: only the user's own clicks in
  // the page may open something outside it.
  if (local) return navigate_local(app, *url, request.user_initiated);
  if (!same_origin) return navigate_elsewhere(app, *url, request.user_initiated);
  return navigate_same_origin(app, *url, request.user_initiated);
}

void on_new_window(platform::App& app, const url::Origin& window_origin,
                   const platform::NewWindowRequest& request) {
  std::optional<url::Url> url = url::parse(request.url);
  if (!url) return;
  // The engine asks only after a user gesture; a request without one (a page allowed to open
  // windows on its own) must not reach the desktop either.
  if (!request.user_initiated) return;

  const std::string path = url->path();
  if (is_local_url(*url)) {
    if (is_local_page(path)) {
      start_popup(app, *url, window_origin);
    } else if (is_local_sign_in(path)) {
      show_settings_window(app, true);
    }
    return;
  }
  const bool same_origin = url->origin().same_origin(window_origin);
  if (same_origin && is_cloud_path(path)) {
    cloud_handoff::cloud_handoff_thread(app, *url);
  } else if (same_origin && is_platform_route(path)) {
    start_popup(app, *url, window_origin);
  } else {
    cloud_handoff::open_externally(app, *url);
  }
}

void on_page_load(platform::App& app, const std::string& label, platform::PageLoad event) {
  if (event != platform::PageLoad::Started) return;
  if (auto files = app.state<files::Files>()) files::set_window_modified(*files, label, false);
}

bool on_settings_navigation(platform::App& app, const platform::NavigationRequest& request) {
  std::optional<url::Url> url = url::parse(request.url);
  if (!url) return false;
  // The update banner can be shown in the launcher too; its accept button lands here, on the
  // launcher's own origin. This window holds nothing but the launcher's pages (this filter keeps
  // them in, their policy allows no frames), so such a navigation comes from the launcher.
  if (url->path() == kUpdateInstallRoute) {
    if (is_launcher_origin(*url)) accept_update(app, request);
    return false;
  }
  // Exactly the launcher's own origin: the same host name under another scheme is someone else.
  return is_launcher_origin(*url);
}

}  // namespace qora::shell
