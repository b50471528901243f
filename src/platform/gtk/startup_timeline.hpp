#pragma once
// Marks of the start-up timeline, read by the start-up benchmark (bench/e2e_startup_memory.sh).
// Only when QORA_STARTUP_TIMELINE is set in the environment does a mark print one line to stderr:
//   qora-startup-timeline <mark> <subject> <microseconds since the epoch>
// otherwise a mark costs one cached test. Main thread only.
#include <string_view>

namespace qora::gtk {

void mark_startup(std::string_view mark, std::string_view subject = "-");

}  // namespace qora::gtk
