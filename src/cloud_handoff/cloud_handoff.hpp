#pragma once
// The platform's cloud pages belong to the sibling desktop application, which takes links of the
// form "qora-team://open?path=...". When it is not installed, the page opens in the browser.
#include <string>

#include "platform/platform.hpp"
#include "util/url.hpp"

namespace qora::cloud_handoff {

inline constexpr std::string_view kCloudAppScheme = "qora-team";

// The page the sibling application is asked for: the cloud path ("/cloud/" for every page under
// the old "/collaboration/cloud") followed by the page's query when it has a non-empty one. The
// fragment never travels.
std::string handoff_target(const url::Url& url);

// "qora-team://open?path=" followed by the form-encoded target.
std::string handoff_url(const std::string& target);

// Starts the hand-off of a cloud page on a task of its own and returns at once; the window that
// asked is told nothing.
void cloud_handoff_thread(platform::App& app, const url::Url& url);

// Asks the desktop to open the hand-off URL and waits for its answer; when nothing takes it,
// opens the https fallback page in the browser instead.
void handoff_to_cloud_app(platform::App& app, const std::string& target, const url::Url& fallback);

}  // namespace qora::cloud_handoff
