// The setup step: registry and settings loaded and managed, the seed server, the launcher window
// and the first window of the run.
#include "lib/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "shell/app_state.hpp"
#include "shell/settings.hpp"
#include "support/bounded_child.hpp"
#include "support/fake_platform.hpp"
#include "util/read_file.hpp"

using namespace qora;
using Log = std::vector<std::string>;

namespace {

// Log line the fake platform writes when the launcher window, labelled "settings", is built at its
// own page; several tests compare first_windows output against it.
const std::string kLauncherBuilt = "build settings qora-app://localhost/index.html";

// Sets QORA_APP_URL (or removes it) for one test and puts the previous state back afterwards.
class SeedVariable {
 public:
  // Saves the current value before changing it, so the destructor can put it back; a nullopt
  // argument means the test runs with the variable removed rather than empty.
  explicit SeedVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("QORA_APP_URL")) previous_ = old;
    if (value) {
      ::setenv("QORA_APP_URL", value->c_str(), 1);
    } else {
      ::unsetenv("QORA_APP_URL");
    }
  }
  // Restores the saved value, or removes the variable if there was none; the object must therefore
  // live until setup_app has read the variable.
  ~SeedVariable() {
    if (previous_) {
      ::setenv("QORA_APP_URL", previous_->c_str(), 1);
    } else {
      ::unsetenv("QORA_APP_URL");
    }
  }

 private:
  // Empty when QORA_APP_URL was unset before the test.
  std::optional<std::string> previous_;
};

// Creates missing parent folders first, so tests can write straight into a fresh config folder;
// binary mode keeps newlines and non-UTF-8 bytes exactly as given.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the setup step shows, without what the start routing does after the first window (deep
// links, the update timer).
Log first_windows(fake::FakeApp& app) {
  // take_log drains the fake's log, so each call sees only lines written since the last one; the
  // kept lines stay in their original order.
  Log shown;
  for (auto& line : app.take_log()) {
    if (!line.starts_with("listen ") && !line.starts_with("timer ")) shown.push_back(std::move(line));
  }
  return shown;
}

// Local mode is switched on by the presence of this page under the resources folder; the tests
// only need the file to exist.
void add_local_mode(fake::FakeApp& app) {
  write(app.resources / "standalone" / "pages" / "home.html", "<!doctype html>");
}

// Builds a settings document with one saved server; settings_with_server(0, true) gives
// "auto_open":true and "last_opened":0, the "never opened" case below.
std::string settings_with_server(std::uint64_t last_opened, bool auto_open) {
  return std::string(R"({"version":1,"active":"https://dalvor.example/","auto_open":)") +
         (auto_open ? "true" : "false") +
         R"(,"servers":[{"url":"https://dalvor.example/","label":"Dalvor","last_ok":0,)"
         R"("last_latency_ms":0,"last_opened":)" +
         std::to_string(last_opened) + "}]}";
}

// Reads the URLs from a snapshot of the shared AppState, in saved order.
std::vector<std::string> server_urls(fake::FakeApp& app) {
  std::vector<std::string> urls;
  for (const auto& profile : shell::settings_snapshot(*app.state<shell::AppState>()).servers)
    urls.push_back(profile.url);
  return urls;
}

TEST(Setup, SeedsAnEmptyServerListFromTheFileOrElseTheVariable) {
  struct Case {
    const char* name;
    std::optional<std::string> seed_file;  // nullopt: no file
    std::optional<std::string> variable;   // nullopt: not set
    std::vector<std::string> servers;
  };
  const std::vector<Case> cases{
      {"file", "https://seed.example", std::nullopt, {"https://seed.example/"}},
      {"file before variable", "  seed.example\n", "env.example", {"https://seed.example/"}},
      {"empty file hides the variable", "", "env.example", {}},
      {"invalid file hides the variable", "http://seed.example", "env.example", {}},
      {"variable", std::nullopt, "env.example", {"https://env.example/"}},
      {"nothing", std::nullopt, std::nullopt, {}},
      {"file not UTF-8", "seed\xff.example", "env.example", {"https://env.example/"}},
      {"variable not UTF-8", std::nullopt, "env\xff.example", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the FakeApp in each iteration so the variable is set when setup_app runs and
    // restored when the iteration ends.
    SeedVariable variable(c.variable);
    fake::FakeApp app;
    if (c.seed_file) write(app.config / "server-url.txt", *c.seed_file);
    ASSERT_TRUE(lib::setup_app(app).ok());
    EXPECT_EQ(server_urls(app), c.servers);
    auto settings = shell::settings_snapshot(*app.state<shell::AppState>());
    // The active server is the seeded one, or the empty string when nothing was seeded.
    EXPECT_EQ(settings.active, c.servers.empty() ? "" : c.servers.front());
    // Nothing is written before the next save.
    EXPECT_FALSE(std::filesystem::exists(app.config / "desktop-settings.json"));
    EXPECT_EQ(app.state<shell::AppState>()->config_dir, app.config);
  }
}

// A folder at the seed path must not make setup fail; it is treated like a missing file, so the
// variable supplies the server.
TEST(Setup, AFolderInPlaceOfTheSeedFileCountsAsUnreadable) {
  SeedVariable variable(std::string("env.example"));
  fake::FakeApp app;
  std::filesystem::create_directories(app.config / "server-url.txt");
  ASSERT_TRUE(lib::setup_app(app).ok());
  EXPECT_EQ(server_urls(app), (std::vector<std::string>{"https://env.example/"}));
}

// A seed file that is no small regular file counts as one that cannot be read: the start never
// waits on it nor fills the memory with it, the variable decides, and the file stays.
TEST(Setup, ASeedFileThatIsNoSmallRegularFileLeavesTheChoiceToTheVariable) {
  // The name followed by kMaxConfigurationFileBytes newlines: trimmed it would be valid, so only
  // the size can make it rejected.
  const std::string padded = "seed.example" + std::string(kMaxConfigurationFileBytes, '\n');
  const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases{
      {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"text beyond the limit", [&](const std::filesystem::path& p) { write(p, padded); }},
  };
  SeedVariable variable(std::string("env.example"));
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    fake::FakeApp app;
    std::filesystem::create_directories(app.config);
    const auto seed = app.config / "server-url.txt";
    make(seed);
    // symlink_status looks at the entry itself, not its target, so the later check shows the pipe
    // or link is still there and was not replaced.
    const auto type_before = std::filesystem::symlink_status(seed).type();
    // The setup runs under a bound so that blocking on a pipe or reading /dev/zero without end
    // shows up as a failed answer instead of a hung test; each URL is followed by a space.
    const auto servers = qora::testing::run_bounded([&] {
      if (!lib::setup_app(app).ok()) return std::string("setup failed");
      std::string urls;
      for (const auto& url : server_urls(app)) urls += url + " ";
      return urls;
    });
    EXPECT_TRUE(servers.answered) << servers.failure;
    // The trailing space comes from the concatenation in the lambda above.
    EXPECT_EQ(servers.text, "https://env.example/ ");
    EXPECT_EQ(std::filesystem::symlink_status(seed).type(), type_before);
  }
}

// The default label is the seeded host without scheme or trailing slash.
TEST(Setup, TheSeedGivesTheDefaultLabel) {
  SeedVariable variable(std::string("dalvor.example"));
  fake::FakeApp app;
  ASSERT_TRUE(lib::setup_app(app).ok());
  auto settings = shell::settings_snapshot(*app.state<shell::AppState>());
  ASSERT_EQ(settings.servers.size(), 1u);
  EXPECT_EQ(settings.servers[0].label, "dalvor.example");
}

// Both a seed file and the variable are present, yet the saved server list is kept unchanged.
TEST(Setup, SavedServersAreNeverSeeded) {
  SeedVariable variable(std::string("env.example"));
  fake::FakeApp app;
  write(app.config / "desktop-settings.json", settings_with_server(0, true));
  write(app.config / "server-url.txt", "seed.example");
  ASSERT_TRUE(lib::setup_app(app).ok());
  EXPECT_EQ(server_urls(app), (std::vector<std::string>{"https://dalvor.example/"}));
}

// read_seed_address returns the raw bytes with no trimming; trimming and normalisation happen
// later in setup. A missing file gives nullopt.
TEST(ReadSeedAddress, GivesTheWholeFileUnchanged) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  write(app.config / "server-url.txt", "  dalvor.example \n\n");
  EXPECT_EQ(lib::read_seed_address(app.config), "  dalvor.example \n\n");
  std::filesystem::remove(app.config / "server-url.txt");
  EXPECT_EQ(lib::read_seed_address(app.config), std::nullopt);
}

// The registry is a JSON array of [token, path] pairs; it is loaded without checking that the
// paths still exist.
TEST(Setup, LoadsTheFileRegistryAsItIs) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  const std::string token = "0123456789abcdef0123456789abcdef";
  write(app.config / "fichiers.json", "[[\"" + token + "\",\"/disparu/budget.xlsx\"]]");
  ASSERT_TRUE(lib::setup_app(app).ok());
  auto files = app.state<files::Files>();
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->entries, (std::vector<files::FileEntry>{{token, "/disparu/budget.xlsx"}}));
  EXPECT_EQ(files->registry_path, app.config / "fichiers.json");
  EXPECT_TRUE(files->modified_windows.empty());
  EXPECT_FALSE(files->quit_pending);
}

TEST(Setup, AMalformedRegistryStartsEmptyAndIsLeftAlone) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  // Numbers where strings are expected make the registry malformed: setup starts with no entries
  // and does not rewrite the file.
  write(app.config / "fichiers.json", "[[1,2]]");
  ASSERT_TRUE(lib::setup_app(app).ok());
  EXPECT_TRUE(app.state<files::Files>()->entries.empty());
  std::ifstream in(app.config / "fichiers.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[[1,2]]");
}

// The application starts without what it could not read, but the user's files survive its
// first writes, byte for byte, beside the new ones.
TEST(Setup, UnreadableRegistryAndSettingsAreKeptAsideBeforeTheirFirstWrite) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  const std::string registry = "[[1,2]]";
  // auto_open is a string instead of a boolean, which makes the whole settings file unreadable, so
  // the server list starts empty.
  const std::string settings = R"({"auto_open": "oui", "servers": [{"url": "https://a.example/"}]})";
  write(app.config / "fichiers.json", registry);
  write(app.config / "desktop-settings.json", settings);
  ASSERT_TRUE(lib::setup_app(app).ok());
  ASSERT_TRUE(app.state<files::Files>()->entries.empty());
  auto state = app.state<shell::AppState>();
  ASSERT_TRUE(state->settings.servers.empty());

  ::testing::internal::CaptureStderr();
  // Registering a file performs the first write of the registry.
  const std::string token = files::register_file(*app.state<files::Files>(), "/docs/a.csv");
  {
    // Settings are changed and saved while holding settings_mutex, the lock that guards AppState
    // settings.
    std::lock_guard lock(state->settings_mutex);
    state->settings.auto_open = false;
    ASSERT_TRUE(shell::save_settings(state->config_dir, state->settings).ok());
  }
  const std::string log = ::testing::internal::GetCapturedStderr();

  // Set-aside copies are found by the ".illisible-" marker in their names; the key is the original
  // file name before the marker, the value its bytes.
  std::map<std::string, std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(app.config)) {
    const std::string name = entry.path().filename();
    if (name.find(".illisible-") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    kept[name.substr(0, name.find(".illisible-"))] = std::string(std::istreambuf_iterator<char>(in), {});
    // Each kept file's full path appears in the captured log.
    EXPECT_NE(log.find(entry.path().native()), std::string::npos) << log;
  }
  EXPECT_EQ(kept, (std::map<std::string, std::string>{{"desktop-settings.json", settings},
                                                      {"fichiers.json", registry}}));
  // Exactly two log lines: one for each file set aside.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  // The new registry holds only the newly registered entry, not the unreadable old content.
  EXPECT_EQ(files::load_files(app.config / "fichiers.json")->entries,
            (std::vector<files::FileEntry>{{token, "/docs/a.csv"}}));
  EXPECT_FALSE(shell::load_settings(app.config).auto_open);
}

// Without local mode the launcher is the only window and is shown visible and centred, with no
// init scripts.
TEST(Setup, WithoutLocalModeTheLauncherShowsAtOnce) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  ASSERT_TRUE(lib::setup_app(app).ok());
  EXPECT_EQ(first_windows(app), Log{kLauncherBuilt});
  auto launcher = app.fake_window("settings");
  ASSERT_NE(launcher, nullptr);
  EXPECT_TRUE(launcher->options.visible);
  EXPECT_TRUE(launcher->options.centered);
  EXPECT_EQ(launcher->options.title, "QORA Vantrel");
  EXPECT_EQ(launcher->options.inner_size, (platform::Size{980, 680}));
  EXPECT_EQ(launcher->options.min_inner_size, (platform::Size{420, 560}));
  EXPECT_TRUE(launcher->options.init_scripts.empty());
}

TEST(Setup, WithLocalModeTheLauncherStartsHiddenAndTheLocalHomeOpens) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  add_local_mode(app);
  ASSERT_TRUE(lib::setup_app(app).ok());
  // The launcher is always built first; with local mode it is hidden only after the local window
  // is built and zoomed to 1.
  EXPECT_EQ(first_windows(app), (Log{kLauncherBuilt,
                                 "build local qora-local://localhost/dalvor/local/vantrel/",
                                 "zoom local 1", "hide settings"}));
  EXPECT_FALSE(app.fake_window("settings")->options.visible);
}

TEST(Setup, AutomaticOpeningShowsTheLauncherWhosePageOpensThePlatform) {
  struct Case {
    const char* name;
    std::uint64_t last_opened;
    bool auto_open;
    bool launcher;
  };
  // The launcher is brought forward only when auto_open is true and the server has been opened
  // before (last_opened not zero); otherwise the local home opens as in local mode.
  for (const Case& c : {Case{"ready", 1'700'000'000, true, true},
                        Case{"never opened", 0, true, false},
                        Case{"switched off", 1'700'000'000, false, false}}) {
    SCOPED_TRACE(c.name);
    SeedVariable variable(std::nullopt);
    fake::FakeApp app;
    add_local_mode(app);
    write(app.config / "desktop-settings.json", settings_with_server(c.last_opened, c.auto_open));
    ASSERT_TRUE(lib::setup_app(app).ok());
    const Log log = first_windows(app);
    if (c.launcher) {
      // The refresh call is guarded by its own existence check, so the eval does nothing if the
      // page has not defined it.
      EXPECT_EQ(log, (Log{kLauncherBuilt, "unminimize settings", "show settings", "focus settings",
                          "eval settings window.refreshDesktopState&&window.refreshDesktopState()"}));
    } else {
      // Same four-line sequence as the local-mode test, with the local window built second.
      ASSERT_EQ(log.size(), 4u);
      EXPECT_EQ(log[1], "build local qora-local://localhost/dalvor/local/vantrel/");
    }
  }
}

TEST(Setup, FailsWhenTheConfigurationFolderIsUnknownOrTheLauncherCannotBeBuilt) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp no_folder;
  no_folder.config_dir_failure = "pas de dossier";
  // The folder error text is returned unchanged and no window is created.
  EXPECT_EQ(lib::setup_app(no_folder).error_text(), "pas de dossier");
  EXPECT_TRUE(no_folder.labels().empty());

  fake::FakeApp no_window;
  no_window.build_failure = "pas d\u2019affichage";
  // A failure to build the launcher window is returned as the setup error.
  EXPECT_EQ(lib::setup_app(no_window).error_text(), "pas d\u2019affichage");
}

TEST(Setup, TheLauncherHidesOnCloseWhileLocalIsOpenAndClosesOtherwise) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp with_local;
  add_local_mode(with_local);
  ASSERT_TRUE(lib::setup_app(with_local).ok());
  // request_close returns false while the local window is open, matching the hide-on-close
  // behaviour named in the test; alone, the launcher closes.
  EXPECT_FALSE(with_local.fake_window("settings")->request_close());

  fake::FakeApp alone;
  ASSERT_TRUE(lib::setup_app(alone).ok());
  EXPECT_TRUE(alone.fake_window("settings")->request_close());
}

TEST(Setup, TheLauncherLoadsOnlyItsOwnPages) {
  SeedVariable variable(std::nullopt);
  fake::FakeApp app;
  ASSERT_TRUE(lib::setup_app(app).ok());
  auto launcher = app.fake_window("settings");
  EXPECT_TRUE(launcher->submit_navigation("qora-app://localhost/main.js"));
  EXPECT_FALSE(launcher->submit_navigation("https://localhost/index.html"));
  EXPECT_FALSE(launcher->submit_navigation("https://dalvor.example/"));
  EXPECT_TRUE(app.opener_fake.opened.empty());
}

}  // namespace
