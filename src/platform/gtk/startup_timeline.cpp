#include "platform/gtk/startup_timeline.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <glib.h>

namespace qora::gtk {

void mark_startup(std::string_view mark, std::string_view subject) {
  static const bool wanted = std::getenv("QORA_STARTUP_TIMELINE") != nullptr;
  if (!wanted) return;
  // One write for the whole line: WebKit's and GLib's threads write to stderr too.
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "qora-startup-timeline %.*s %.*s %lld\n",
                    static_cast<int>(mark.size()), mark.data(), static_cast<int>(subject.size()),
                    subject.data(), static_cast<long long>(g_get_real_time()));
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
  }
}

}  // namespace qora::gtk
