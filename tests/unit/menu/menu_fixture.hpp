#pragma once
// A fake application as the setup step leaves it for the menu, the launcher built, with the
// dialogs the menu's actions show.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/set_up_app.hpp"

namespace qora::test {

struct MenuApp : SetUpApp {
  MenuApp() { add_launcher(); }

  // The dialogs shown so far, once `count` of them have come (they come from threads of their
  // own), or what came within a few seconds.
  std::vector<std::pair<std::string, std::string>> dialogs(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard lock(app.dialog_fake.mutex);
        if (app.dialog_fake.messages.size() >= count ||
            std::chrono::steady_clock::now() > deadline) {
          return app.dialog_fake.messages;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

}  // namespace qora::test
