#include "platform/gtk/startup_timeline.hpp"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

namespace qora::gtk {

void mark_startup(std::string_view mark, std::string_view subject) {
  static const bool wanted = std::getenv("QORA_STARTUP_TIMELINE") != nullptr;
  if (!wanted) return;
  std::fprintf(stderr, "qora-startup-timeline %.*s %.*s %lld\n", static_cast<int>(mark.size()),
               mark.data(), static_cast<int>(subject.size()), subject.data(),
               static_cast<long long>(g_get_real_time()));
}

}  // namespace qora::gtk
