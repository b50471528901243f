#pragma once
// The launcher page's own origin (for example qora-app://localhost): its assets are answered by
// the application's asset table; any other host, and any path the table does not know, is 404.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::gtk {

using AssetLookup = std::function<std::optional<platform::SchemeResponse>(std::string_view path)>;

platform::SchemeHandler launcher_origin_handler(std::string host, AssetLookup assets);

}  // namespace qora::gtk
