#pragma once
// The public root authorities that the connection probe trusts. They are compiled into the
// program, so neither the machine's certificate store nor an environment variable can widen or
// narrow what a probe accepts.
#include <cstddef>
#include <string_view>

namespace qora::probe {

// The authorities as concatenated PEM certificates; static storage, valid for the whole run.
std::string_view compiled_trust_anchors();
// How many certificates compiled_trust_anchors() holds.
std::size_t compiled_trust_anchor_count();

}  // namespace qora::probe
