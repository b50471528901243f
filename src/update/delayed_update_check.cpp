/*
 * Starts the automatic update check on the main loop.
 */
#include "update/delayed_update_check.hpp"

#include "update/install_prefix.hpp"
#include "update/pending.hpp"
#include "update/update_check.hpp"

namespace qora::update {

void delayed_update_check(platform::App& app) {
  // Leftover removal runs as its own task, only when an install prefix is pending.
  if (auto pending = app.state<Pending>(); pending && pending->install_prefix) {
    app.spawn([prefix = *pending->install_prefix] { remove_install_leftovers(prefix); });
  }
  start_update_check(app, false);
}

}  // namespace qora::update
