#pragma once
// Deep links "qora-vantrel://open?path=/dalvor/..." name a page of the platform. Only a few routes
// of this flavour's module may be opened this way; each opens in "main", or, when the platform
// cannot be opened, in its local equivalent, or else brings the launcher forward.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::shell {

// The application event that carries deep links arriving while the application runs; its
// payload is a JSON array of URL texts.
inline constexpr std::string_view kNewDeepLinkEvent = "deep-link://new-url";

// The platform path of a valid deep link (its "path" value, query and fragment included), or
// nothing.
std::optional<std::string> parse_deep_link(std::string_view link);

// True when `route` (a path without query or fragment) is one of the deep-link routes of one of
// the modules: "/dalvor/app/<m>/", "/dalvor/<m>/nouveau/" or "/dalvor/<m>/<36 hex or '-'>/".
bool is_deep_link_route(std::string_view route, std::span<const std::string_view> module_ids);

// The local-mode page that stands for a platform path, or nothing.
std::optional<std::string> to_local_path(std::string_view platform_path);

// Opens what one deep link names, falling back as described above.
void route_deep_link(platform::App& app, std::string_view link);

// The listener of kNewDeepLinkEvent. A payload that is not an array of absolute URL texts is
// ignored whole.
void handle_deep_link_urls(platform::App& app, const std::string& payload);

}  // namespace qora::shell
