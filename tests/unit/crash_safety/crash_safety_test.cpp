// Saves killed with SIGKILL at random moments: after every kill the document and the settings
// file each hold exactly the last acknowledged version or the one being written, never a part;
// the next start reads them and saves again, and no temporary file stays behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../support/temp_folder.hpp"
#include "saved_versions.hpp"
#include "shell/settings.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qora::testing::names_in;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qora-crash-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One run of the crash writer, its output read from a pipe. Its temporary folder is `temporary`,
// inside the test's own folder: what a killed writer leaves there goes with the test's folder.
class Writer {
 public:
  Writer(const std::vector<std::string>& args, const fs::path& temporary) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all{CRASH_WRITER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::create_directories(temporary);
    std::vector<std::string> variables{"TMPDIR=" + temporary.string()};
    for (char** variable = environ; *variable; ++variable) {
      if (!std::string_view(*variable).starts_with("TMPDIR=")) variables.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, CRASH_WRITER, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    output_ = fds[0];
    if (spawned != 0) throw std::runtime_error("posix_spawn");
  }
  ~Writer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
    ::close(output_);
  }

  void kill() { ::kill(pid_, SIGKILL); }

  // The wait status.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  // The last version the writer reported saved, once it has ended.
  std::optional<unsigned> last_saved() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    std::optional<unsigned> last;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      if (line.starts_with("saved ")) last = static_cast<unsigned>(std::stoul(line.substr(6)));
    }
    return last;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// The random moments, from a seed printed so that a failing run can be repeated.
std::mt19937 seeded_generator() {
  unsigned seed = std::random_device{}();
  if (const char* fixed = std::getenv("QORA_CRASH_SEED")) seed = static_cast<unsigned>(std::stoul(fixed));
  std::printf("crash moments from QORA_CRASH_SEED=%u\n", seed);
  return std::mt19937(seed);
}

// The version number the document names on its first line, when it is one of the versions
// whole.
std::optional<unsigned> whole_document_version(const fs::path& document) {
  const std::string text = read_all(document);
  if (text.size() != qora::crash::kDocumentBytes || !text.starts_with("version ")) return std::nullopt;
  const unsigned n = static_cast<unsigned>(std::stoul(text.substr(8, text.find('\n') - 8)));
  if (text != qora::crash::document_version(n)) return std::nullopt;
  return n;
}

std::optional<unsigned> whole_settings_version(const fs::path& config, unsigned low, unsigned high) {
  const std::string text = read_all(config / qora::shell::kSettingsFileName);
  for (unsigned n = low; n <= high; ++n) {
    if (text == qora::shell::serialize_settings(qora::crash::settings_version(n))) return n;
  }
  return std::nullopt;
}

TEST(CrashSafety, DocumentSavedThroughTheFileServiceIsOldOrNewAfterEveryKill) {
  TempFolder home;
  const fs::path config = home.path() / "config";
  const fs::path docs = home.path() / "Documents";
  fs::create_directories(config);
  fs::create_directories(docs);
  const fs::path document = docs / "Grand classeur.csv";
  {
    std::ofstream out(document, std::ios::binary);
    out << qora::crash::document_version(0);
  }

  auto random = seeded_generator();
  // From the start, through the first read, up to a few saves of 50 MiB.
  std::uniform_int_distribution<int> moment_ms(0, 2500);
  unsigned on_disk = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer({"document", config.string(), document.string(), std::to_string(on_disk + 1)},
                  home.path() / "tmp");
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
    writer.kill();
    const int status = writer.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";
    const unsigned acknowledged = writer.last_saved().value_or(on_disk);

    const auto found = whole_document_version(document);
    ASSERT_TRUE(found) << "the document is not one version whole";
    // The acknowledged save, or the one that was under way.
    EXPECT_GE(*found, acknowledged);
    EXPECT_LE(*found, acknowledged + 1);
    on_disk = *found;
  }

  // The next start reads the document, saves it, and leaves nothing else beside it.
  Writer next({"document", config.string(), document.string(), std::to_string(on_disk + 1), "1"},
              home.path() / "tmp");
  const int status = next.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(next.last_saved(), on_disk + 1);
  EXPECT_EQ(whole_document_version(document), on_disk + 1);
  EXPECT_EQ(names_in(docs), std::vector<std::string>{"Grand classeur.csv"});
}

TEST(CrashSafety, SettingsFileIsOldOrNewAfterEveryKill) {
  TempFolder home;
  const fs::path config = home.path() / "config";
  fs::create_directories(config);
  ASSERT_TRUE(qora::shell::save_settings(config, qora::crash::settings_version(0)));

  auto random = seeded_generator();
  std::uniform_int_distribution<int> moment_ms(0, 300);
  unsigned on_disk = 0;
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer({"settings", config.string(), std::to_string(on_disk + 1)}, home.path() / "tmp");
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
    writer.kill();
    const int status = writer.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";
    const unsigned acknowledged = writer.last_saved().value_or(on_disk);

    const auto found = whole_settings_version(config, acknowledged, acknowledged + 1);
    ASSERT_TRUE(found) << "the settings file is neither version " << acknowledged << " nor the next:\n"
                       << read_all(config / qora::shell::kSettingsFileName);
    on_disk = *found;
  }

  // The next start reads what was saved last (not the defaults), and its save leaves no
  // temporary file and no copy set aside as unreadable.
  EXPECT_EQ(qora::shell::load_settings(config), qora::crash::settings_version(on_disk));
  Writer next({"settings", config.string(), std::to_string(on_disk + 1), "1"}, home.path() / "tmp");
  const int status = next.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(whole_settings_version(config, on_disk + 1, on_disk + 1), on_disk + 1);
  EXPECT_EQ(names_in(config),
            std::vector<std::string>{std::string(qora::shell::kSettingsFileName)});
}

}  // namespace
