#pragma once
// A fake application as the setup step leaves it for the menu: the shared states managed, one
// saved server (active), the launcher built, and, on request, the local mode's pages and other
// windows. Each helper forgets the log of what it took.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/files.hpp"
#include "platform/platform.hpp"
#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"

namespace qora::test {

using Log = std::vector<std::string>;

inline constexpr const char* kServer = "https://dalvor.example/";

struct MenuApp {
  MenuApp() {
    state = std::make_shared<shell::AppState>();
    state->config_dir = app.config;
    state->settings.servers.push_back({kServer, "Dalvor", 0, 0, 0});
    state->settings.active = kServer;
    app.states().manage(state, "AppState");
    files = std::make_shared<files::Files>(app.config / "fichiers.json");
    app.states().manage(files, "Files");
    add_window("settings", "qora-app://localhost/index.html");
  }

  void add_local_mode() {
    const auto pages = app.resources / "standalone" / "pages";
    std::filesystem::create_directories(pages);
    std::ofstream(pages / "home.html") << "<!doctype html>";
  }

  std::shared_ptr<fake::FakeWindow> add_window(const std::string& label, const std::string& url) {
    platform::WindowOptions options;
    options.label = label;
    options.url = url;
    (void)app.build_window(options);
    app.take_log();
    return app.fake_window(label);
  }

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

  fake::FakeApp app;
  std::shared_ptr<shell::AppState> state;
  std::shared_ptr<files::Files> files;
};

}  // namespace qora::test
