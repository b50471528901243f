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
#include "support/set_up_app.hpp"

namespace qora::test {

inline const std::string kRefreshLauncher =
    "eval settings window.refreshDesktopState&&window.refreshDesktopState()";

struct RoutingApp : FakeAppBuilder {
  RoutingApp() {
    documents = app.config / "documents";
    std::filesystem::create_directories(documents);
  }

  std::shared_ptr<fake::FakeWindow> add_launcher(bool visible = false) {
    return FakeAppBuilder::add_launcher(visible);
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

  std::filesystem::path documents;
};

// The queue of early documents is the process's own: every test starts and ends with it empty.
class RoutingTest : public testing::Test, public RoutingApp {
 protected:
  RoutingTest() { shell::PENDING_FILES.take_all(); }
  ~RoutingTest() override { shell::PENDING_FILES.take_all(); }
};

}  // namespace qora::test
