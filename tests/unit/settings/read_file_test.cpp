// The reader of the small files the application keeps (settings, seed, registry): whatever sits
// under the file's name, it answers at once, within a bounded memory, and leaves it as it was.
#include "util/read_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using qora::kMaxConfigurationFileBytes;
using qora::read_configuration_file;
using qora::test::TempDir;
using qora::test::write_file;

namespace {

// A file of `size` bytes made without writing them (its bytes read as zeros).
void make_sized_file(const fs::path& path, std::uint64_t size) {
  write_file(path, "");
  fs::resize_file(path, size);
}

struct Case {
  const char* name;
  std::function<void(const fs::path&)> make;  // puts something at the path
  std::optional<std::uint64_t> read_size;      // the size of what is read; nothing: unreadable
};

const std::vector<Case> kCases{
    {"regular file", [](const fs::path& p) { write_file(p, "{\"version\":1}"); }, 13},
    {"empty file", [](const fs::path& p) { write_file(p, ""); }, 0},
    {"file of exactly the limit",
     [](const fs::path& p) { make_sized_file(p, kMaxConfigurationFileBytes); },
     kMaxConfigurationFileBytes},
    {"file one byte beyond the limit",
     [](const fs::path& p) { make_sized_file(p, kMaxConfigurationFileBytes + 1); }, std::nullopt},
    {"file of a gigabyte", [](const fs::path& p) { make_sized_file(p, std::uint64_t{1} << 30); },
     std::nullopt},
    {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     std::nullopt},
    {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     std::nullopt},
    {"folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt},
    {"nothing", [](const fs::path&) {}, std::nullopt},
    {"link to a regular file",
     [](const fs::path& p) {
       write_file(p.parent_path() / "elsewhere.json", "{}");
       fs::create_symlink("elsewhere.json", p);
     },
     2},
};

// What `path` is, as lstat sees it, with the size of a regular file.
std::string kind_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISREG(info.st_mode)) return "file of " + std::to_string(info.st_size);
  if (S_ISFIFO(info.st_mode)) return "pipe";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder";
  return "other";
}

TEST(ReadConfigurationFile, AnswersAtOnceForWhateverIsThereAndLeavesItAsItWas) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "desktop-settings.json";
    c.make(path);
    const std::string before = kind_of(path);
    const auto answer = qora::testing::run_bounded([&] {
      const auto bytes = read_configuration_file(path);
      return bytes ? std::to_string(bytes->size()) : std::string("unreadable");
    });
    EXPECT_TRUE(answer.answered) << answer.failure;
    EXPECT_EQ(answer.text, c.read_size ? std::to_string(*c.read_size) : "unreadable");
    EXPECT_EQ(kind_of(path), before);
  }
}

}  // namespace
