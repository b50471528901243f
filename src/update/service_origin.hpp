#pragma once
// Where the update service lives: the maker's public site compiled into the flavour, or, in a
// build without one, the active server of the settings. https only.
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "util/result.hpp"

namespace qora::update {

// "https://host[:port]" of an https address (the port only when it is not 443); the address's
// path, query and fragment play no part. An error for anything else.
Result<std::string> https_origin_of(std::string_view address);

// The service origin of this build and settings.
Result<std::string> update_service_origin(platform::App& app);

// "{origin}/api/v1/apps/updates/{channel}/{{target}}/{{arch}}/{{current_version}}/"; the doubled
// braces stay as they are for the updater to fill.
std::string update_endpoint(std::string_view origin);

}  // namespace qora::update
