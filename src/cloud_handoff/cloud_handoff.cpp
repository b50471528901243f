#include "cloud_handoff/cloud_handoff.hpp"

#include <optional>

#include "cloud_handoff/external_opening.hpp"

namespace qora::cloud_handoff {
namespace {

// Every page under the old address of the cloud (its first 20 bytes) is the cloud's home now.
constexpr std::string_view kOldCloudPrefix = "/collaboration/cloud";
constexpr std::string_view kCloudHome = "/cloud/";

}  // namespace

std::string handoff_target(const url::Url& url) {
  const std::string path = url.path();
  std::string target = path.starts_with(kOldCloudPrefix) ? std::string(kCloudHome) : path;
  if (url.query() && !url.query()->empty()) {
    target += '?';
    target += *url.query();
  }
  return target;
}

std::string handoff_url(const std::string& target) {
  std::optional<url::Url> link = url::parse(std::string(kCloudAppScheme) + "://open");
  url::append_query_pair(*link, "path", target);
  return link->href();
}

void cloud_handoff_thread(platform::App& app, const url::Url& url) {
  std::string target = handoff_target(url);
  // The same page on the same server, without the fragment; the target is always a path from
  // the root, so this stays on the page's own origin.
  std::optional<url::Url> fallback = url::parse(target, &url);
  url::Url fallback_url = fallback ? std::move(*fallback) : url;
  // The desktop may take its time to find (or not find) the sibling application: the window's
  // handler must not wait for it.
  app.spawn([&app, target = std::move(target), fallback_url = std::move(fallback_url)] {
    handoff_to_cloud_app(app, target, fallback_url);
  });
}

void handoff_to_cloud_app(platform::App& app, const std::string& target, const url::Url& fallback) {
  if (app.opener().open_uri(handoff_url(target))) return;
  open_externally(app, fallback);
}

}  // namespace qora::cloud_handoff
