#pragma once
// The update service's answer to a check. 204: no update. 200: a JSON object with "version",
// "notes", "pub_date", "url" (the package, https) and "signature" (the base64 text of the
// package's minisign signature file). Any other status, or a 200 that does not read as such an
// object, is an error.
#include <optional>
#include <string>
#include <string_view>

#include "update/pending.hpp"
#include "util/result.hpp"

namespace qora::update {

// The update offered, or nothing when the service offers none or only a version that is not
// newer than `running_version`.
Result<std::optional<PendingUpdate>> read_update_reply(long status, std::string_view body,
                                                        std::string_view running_version);

}  // namespace qora::update
