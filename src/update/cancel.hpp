#pragma once
// The user quit while an update was under way: what is left of it is given up at once, and
// nothing is installed after the user quit.
#include <functional>
#include <string_view>

namespace qora::update {

// True once the update should stop; an empty one never stops it.
using Cancelled = std::function<bool()>;

inline bool is_cancelled(const Cancelled& cancelled) { return cancelled && cancelled(); }

inline constexpr std::string_view kUpdateAbandoned =
    "mise \u00e0 jour abandonn\u00e9e : l\u2019application se termine";

}  // namespace qora::update
