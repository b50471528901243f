#pragma once
// A fake application as the setup step leaves it, with the update offer's shared state.
#include <memory>
#include <mutex>

#include "support/set_up_app.hpp"
#include "update/pending.hpp"

namespace qora::test {

struct ShellApp : SetUpApp {
  ShellApp() {
    pending = std::make_shared<update::Pending>();
    app.states().manage(pending, "Pending");
  }

  bool update_offered() {
    std::lock_guard lock(pending->mutex);
    return pending->update.has_value();
  }

  std::shared_ptr<update::Pending> pending;
};

}  // namespace qora::test
