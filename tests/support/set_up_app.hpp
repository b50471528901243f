#pragma once
// A fake application with the shared states of the setup step (one saved server, active, never
// opened); on request, the local mode's pages in the resource folder and windows. Each helper
// forgets the log of what it took.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "platform/platform.hpp"
#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"

namespace qora::test {

using Log = std::vector<std::string>;

inline constexpr const char* kServer = "https://dalvor.example/";

// Built up as each test needs.
struct FakeAppBuilder {
  // The states of the setup step: Files before AppState.
  void manage_states() {
    files = std::make_shared<files::Files>(app.config / "fichiers.json");
    app.states().manage(files, "Files");
    state = std::make_shared<shell::AppState>();
    state->config_dir = app.config;
    state->settings.servers.push_back({kServer, "Dalvor", 0, 0, 0});
    state->settings.active = kServer;
    app.states().manage(state, "AppState");
  }

  void add_local_mode() {
    const auto pages = app.resources / "standalone" / "pages";
    std::filesystem::create_directories(pages);
    std::ofstream(pages / "home.html") << "<!doctype html>";
  }

  std::shared_ptr<fake::FakeWindow> add_window(const std::string& label, const std::string& url,
                                               bool visible = true) {
    platform::WindowOptions options;
    options.label = label;
    options.url = url;
    options.visible = visible;
    (void)app.build_window(options);
    app.take_log();
    return app.fake_window(label);
  }

  // The launcher; hidden, as the setup step makes it when the local mode ships.
  std::shared_ptr<fake::FakeWindow> add_launcher(bool visible = true) {
    return add_window("settings", "qora-app://localhost/index.html", visible);
  }

  fake::FakeApp app;
  std::shared_ptr<shell::AppState> state;
  std::shared_ptr<files::Files> files;
};

// As the setup step leaves it.
struct SetUpApp : FakeAppBuilder {
  SetUpApp() { manage_states(); }
};

}  // namespace qora::test
