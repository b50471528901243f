#include "platform/gtk/font_warmup.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>

namespace qora::gtk {

void start_loading_fonts_in_background() {
  // The toolkit's own FcInit() finds the configuration already loaded, or waits for this one.
  g_thread_unref(g_thread_new("font-config", [](gpointer) -> gpointer {
    FcInit();
    return nullptr;
  }, nullptr));
}

}  // namespace qora::gtk
