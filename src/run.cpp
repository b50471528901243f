#include "run.hpp"

#include <cstdlib>

#include "lib/startup.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "util/open_files_limit.hpp"

namespace qora {

void run() {
  // Before anything opens a file or starts a process, so that the web engine's processes get the
  // raised limit too.
  raise_open_files_limit();
  auto builder = gtk::make_app_builder();
  std::exit(lib::start_application(*builder));
}

}  // namespace qora
