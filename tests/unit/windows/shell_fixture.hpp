#pragma once
// A fake application as the setup step leaves it: the shared states managed, one saved server
// (active), and, on request, the local mode's pages in the resource folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/files.hpp"
#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"
#include "update/pending.hpp"

namespace qora::test {

inline constexpr const char* kServer = "https://dalvor.example/";

struct ShellApp {
  ShellApp() {
    state = std::make_shared<shell::AppState>();
    state->config_dir = app.config;
    state->settings.servers.push_back({kServer, "Dalvor", 0, 0, 0});
    state->settings.active = kServer;
    app.states().manage(state, "AppState");
    files = std::make_shared<files::Files>(app.config / "fichiers.json");
    app.states().manage(files, "Files");
    pending = std::make_shared<update::Pending>();
    app.states().manage(pending, "Pending");
  }

  void add_local_mode() {
    const auto pages = app.resources / "standalone" / "pages";
    std::filesystem::create_directories(pages);
    std::ofstream(pages / "home.html") << "<!doctype html>";
  }

  // A hidden launcher, as the setup step makes it when the local mode ships.
  std::shared_ptr<fake::FakeWindow> add_launcher(bool visible = true) {
    platform::WindowOptions options;
    options.label = "settings";
    options.url = "qora-app://localhost/index.html";
    options.visible = visible;
    (void)app.build_window(options);
    app.take_log();
    return app.fake_window("settings");
  }

  bool update_offered() {
    std::lock_guard lock(pending->mutex);
    return pending->update.has_value();
  }

  fake::FakeApp app;
  std::shared_ptr<shell::AppState> state;
  std::shared_ptr<files::Files> files;
  std::shared_ptr<update::Pending> pending;
};

}  // namespace qora::test
