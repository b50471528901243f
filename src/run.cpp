#include "run.hpp"

#include <cstdlib>

#include "lib/startup.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace qora {

void run() {
  auto builder = gtk::make_app_builder();
  std::exit(lib::start_application(*builder));
}

}  // namespace qora
