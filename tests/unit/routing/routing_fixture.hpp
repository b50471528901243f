#pragma once
// A fake application for the routing, built up as each test needs: the shared states of the setup
// step (one saved server, active, never opened), the launcher and other windows, the local mode's
// pages, and documents in a folder of the fake's own. RoutingTest also starts and ends with an
// empty queue of early documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "shell/app_state.hpp"
#include "shell/shell_files.hpp"
#include "support/fake_platform.hpp"

namespace qora::test {

using Log = std::vector<std::string>;

inline constexpr const char* kServer = "https://dalvor.example/";
inline const std::string kRefreshLauncher =
    "eval settings window.refreshDesktopState&&window.refreshDesktopState()";

struct RoutingApp {
  RoutingApp() {
    documents = app.config / "documents";
    std::filesystem::create_directories(documents);
  }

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
  std::shared_ptr<fake::FakeWindow> add_launcher(bool visible = false) {
    return add_window("settings", "qora-app://localhost/index.html", visible);
  }

  // A document in the fixture folder; its absolute path.
  std::filesystem::path document(const std::string& name, const std::string& bytes = "x") {
    const auto path = documents / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << bytes;
    return path;
  }

  std::string token_of(const std::filesystem::path& path) {
    std::lock_guard lock(files->entries_mutex);
    for (const auto& entry : files->entries) {
      if (entry.path == path) return entry.token;
    }
    return "";
  }
  std::vector<std::filesystem::path> registered_paths() {
    std::lock_guard lock(files->entries_mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : files->entries) paths.push_back(entry.path);
    return paths;
  }
  std::string registry_file_text() {
    std::ifstream in(app.config / "fichiers.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::string file_url(const std::filesystem::path& path) { return "file://" + path.string(); }

  static std::string local_page_url(const std::string& token) {
    return "qora-local://localhost/dalvor/local/vantrel/?fichier=" + token;
  }

  fake::FakeApp app;
  std::filesystem::path documents;
  std::shared_ptr<files::Files> files;
  std::shared_ptr<shell::AppState> state;
};

// The queue of early documents is the process's own: every test starts and ends with it empty.
class RoutingTest : public testing::Test, public RoutingApp {
 protected:
  RoutingTest() { shell::PENDING_FILES.take_all(); }
  ~RoutingTest() override { shell::PENDING_FILES.take_all(); }
};

}  // namespace qora::test
