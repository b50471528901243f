#pragma once
#include <string_view>

#include "platform/platform.hpp"

namespace qora::lib {

inline constexpr std::string_view kRunFailure =
    "Erreur pendant l\u2019ex\u00e9cution de l\u2019application QORA d\u00e9di\u00e9e";
inline constexpr int kRunFailureStatus = 101;

// Makes every registration on the builder in its fixed order, builds the compiled configuration
// on a thread with a deep stack, builds the application and runs its event loop. Returns the
// process's exit code.
int start_application(platform::AppBuilder& builder);

}  // namespace qora::lib
