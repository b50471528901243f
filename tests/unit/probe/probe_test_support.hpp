#pragma once
// Shared helpers of the probe's tests.
#include <ostream>

#include "probe/diagnostic.hpp"
#include "probe/diagnostic_json.hpp"

namespace qora::probe {

// Failures show the Diagnostic as the launcher page would receive it.
inline void PrintTo(const Diagnostic& diagnostic, std::ostream* out) {
  *out << diagnostic_json(diagnostic);
}

}  // namespace qora::probe
