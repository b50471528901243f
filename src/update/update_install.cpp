#include "update/update_install.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "update/pending.hpp"

namespace qora::update {

void start_update_install(platform::App& app) {
  app.spawn([&app] {
    auto pending = app.state<Pending>();
    if (!pending) return;
    std::optional<PendingUpdate> taken;
    {
      std::lock_guard lock(pending->mutex);
      taken = std::exchange(pending->update, std::nullopt);
    }
    // Without an updater there is nothing to install it with yet.
    (void)taken;
  });
}

}  // namespace qora::update
