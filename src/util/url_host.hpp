#pragma once
// The host parser: turns the text between "//" (and any user info) and the port into a host.
#include <optional>
#include <string_view>

#include "util/url.hpp"

namespace qora::url::detail {

// `is_opaque` is true for URLs of non-special schemes, whose hosts are kept (escaped) as written.
// The input is the raw, still percent-encoded text; nullopt: failure.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace qora::url::detail
