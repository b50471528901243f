// Launch routing with the real program: documents and deep links handed over by a second launch
// from another folder, and a first launch that asks for a new document or brings one. What is
// observed is what a user would meet: the pages the running instance loads (its local-mode log),
// the file registry on disk, the windows on screen and the second launch's exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.hpp"

using namespace std::chrono_literals;
using qora::display::Process;
using qora::display::SessionBus;

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocalPages = "qora-local://localhost/dalvor/local/vantrel/";

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class RoutingDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    std::string pattern = (fs::temp_directory_path() / "qora-routing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // The program finds its resources at <exe dir>/../share/qora-vantrel.
    program = root / "prefix" / "bin" / "qora-vantrel";
    fs::create_directories(program.parent_path());
    fs::copy_file(QORA_PROGRAM, program);
    const fs::path pages = root / "prefix" / "share" / "qora-vantrel" / "standalone" / "pages";
    for (const char* page : {"home", "new", "native"}) {
      write_file(pages / (std::string(page) + ".html"),
                 std::string("<!doctype html><meta charset=utf-8><title>") + page +
                     "</title><p>" + page + "</p>");
    }
    fs::create_directories(root / "work");
    bus = std::make_unique<SessionBus>(root);
  }

  void TearDown() override {
    first.reset();
    bus.reset();
    if (!root.empty()) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  }

  // This environment, with a configuration of the test's own, the test's bus and the local-mode
  // log switched on; no seeded server.
  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (char** var = environ; *var; ++var) {
      const std::string text = *var;
      const std::string name = text.substr(0, text.find('='));
      if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_CONFIG_HOME" ||
          name == "XDG_CACHE_HOME" || name == "XDG_DATA_HOME" || name == "QORA_APP_URL" ||
          name == "QORA_LOCAL_LOG") {
        continue;
      }
      env.push_back(text);
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus->address());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("QORA_LOCAL_LOG=1");
    env.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    return env;
  }

  void start_first(std::vector<std::string> args, const fs::path& cwd) {
    args.insert(args.begin(), program.string());
    first = std::make_unique<Process>(args, environment(), cwd, root / "first.out",
                                      root / "first.err");
  }

  // Runs a second launch to its end; its exit status.
  std::optional<int> second_launch(std::vector<std::string> args, const fs::path& cwd) {
    args.insert(args.begin(), program.string());
    Process second(args, environment(), cwd, root / "second.out", root / "second.err");
    return second.wait(30s);
  }

  // The "[qora-local] <status> GET <uri>" lines of the running instance.
  bool served(const std::string& uri) const {
    const std::string log = qora::display::read_text(root / "first.err");
    return log.find("[qora-local] 200 GET " + uri + "\n") != std::string::npos;
  }
  bool eventually_served(const std::string& uri) const {
    return qora::display::eventually([&] { return served(uri); });
  }

  nlohmann::json registry() const {
    const std::string text =
        qora::display::read_text(root / "config" / "org.qora.vantrel.desktop" / "fichiers.json");
    return nlohmann::json::parse(text, nullptr, false);
  }

  // The windows of the running instance that are on screen with the product's name in their title
  // (a page's title comes first).
  std::size_t visible_windows() const {
    return qora::display::command_lines("xdotool search --all --onlyvisible --pid " +
                                        std::to_string(first->pid()) +
                                        " --name 'QORA Vantrel$' 2>/dev/null")
        .size();
  }

  std::string instance_log() const { return qora::display::read_text(root / "first.err"); }

  fs::path root;
  fs::path program;
  std::unique_ptr<SessionBus> bus;
  std::unique_ptr<Process> first;
};

TEST_F(RoutingDisplay, ASecondLaunchWithARelativeSpreadsheetPathOpensItInTheRunningLocalWindow) {
  write_file(root / "equipe" / "report.xlsx", "a;b\n");
  // A file of the same name in the running instance's folder must not be the one taken.
  write_file(root / "work" / "report.xlsx", "autre\n");
  start_first({}, root / "work");
  ASSERT_TRUE(eventually_served(kLocalPages)) << instance_log();

  EXPECT_EQ(second_launch({"./report.xlsx"}, root / "equipe"), 0);

  ASSERT_TRUE(qora::display::eventually([&] { return registry().is_array() && registry().size() == 1; }))
      << instance_log();
  const nlohmann::json entry = registry()[0];
  const fs::path registered = entry[1].get<std::string>();
  EXPECT_TRUE(registered.is_absolute()) << registered;
  EXPECT_TRUE(fs::equivalent(registered, root / "equipe" / "report.xlsx")) << registered;
  const std::string token = entry[0].get<std::string>();
  EXPECT_TRUE(eventually_served(std::string(kLocalPages) + "?fichier=" + token)) << instance_log();
  // The running "local" window shows it; no second instance and no second window came up.
  EXPECT_TRUE(qora::display::eventually([&] { return visible_windows() == 1; }));
  EXPECT_FALSE(first->wait(0ms)) << "the running instance ended";
}

TEST_F(RoutingDisplay, ASecondLaunchWithADeepLinkOpensTheLocalNewPageWhenNoServerIsSet) {
  start_first({}, root / "work");
  ASSERT_TRUE(eventually_served(kLocalPages)) << instance_log();

  EXPECT_EQ(second_launch({"qora-vantrel://open?path=/dalvor/vantrel/nouveau/%3Fmodele%3Dbudget"},
                          root),
            0);
  EXPECT_TRUE(eventually_served(std::string(kLocalPages) + "nouveau/")) << instance_log();
  EXPECT_TRUE(qora::display::eventually([&] { return visible_windows() == 1; }));
}

TEST_F(RoutingDisplay, AFirstLaunchWithNouveauOpensTheLocalNewDocumentPage) {
  start_first({"--nouveau"}, root / "work");
  EXPECT_TRUE(eventually_served(std::string(kLocalPages) + "nouveau/")) << instance_log();
  EXPECT_FALSE(served(kLocalPages)) << instance_log();
  EXPECT_TRUE(qora::display::eventually([&] { return visible_windows() == 1; }));
}

TEST_F(RoutingDisplay, AFirstLaunchWithAFileUrlStartsOnThatDocument) {
  write_file(root / "equipe" / "budget 2025.ods", "x");
  start_first({"file://" + (root / "equipe").string() + "/budget%202025.ods"}, root / "work");
  ASSERT_TRUE(qora::display::eventually([&] { return registry().is_array() && registry().size() == 1; }))
      << instance_log();
  EXPECT_EQ(registry()[0][1], (root / "equipe" / "budget 2025.ods").string());
  const std::string token = registry()[0][0].get<std::string>();
  EXPECT_TRUE(eventually_served(std::string(kLocalPages) + "?fichier=" + token)) << instance_log();
  EXPECT_FALSE(served(kLocalPages)) << instance_log();
}

}  // namespace
