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
#include "support/temp_folder.hpp"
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

// A path whose links were resolved once is read only as it stands: whatever link was put on it
// since, in place of a folder or of the file, is never followed.
TEST(OpenRegularFileWithoutLinks, FollowsNoLinkAnywhereOnThePath) {
  qora::testing::TempFolder root;
  qora::testing::write_text(root / "real" / "inner" / "doc.csv", "vrai");
  qora::testing::write_text(root / "elsewhere" / "inner" / "doc.csv", "ailleurs");
  fs::create_symlink("real", root / "link-to-real");
  fs::create_symlink(root / "elsewhere" / "inner", root / "real" / "link-to-inner");
  fs::create_symlink("doc.csv", root / "real" / "inner" / "link.csv");
  qora::testing::write_text(root / "plain", "");
  const std::string link_on_the_way = "un dossier de son chemin est un lien symbolique";
  const struct {
    fs::path path;
    std::string expected;
  } cases[] = {
      {root / "real" / "inner" / "doc.csv", "vrai"},
      {root / "link-to-real" / "inner" / "doc.csv", link_on_the_way},
      {root / "real" / "link-to-inner" / "doc.csv", link_on_the_way},
      {root / "real" / "inner" / "link.csv", "c'est un lien symbolique, pas un fichier ordinaire"},
      {root / "plain" / "doc.csv", "Not a directory"},
      {root / "real" / "missing" / "doc.csv", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto opened = qora::open_regular_file_without_links(c.path);
    std::string answer;
    if (auto* file = std::get_if<qora::OpenedRegularFile>(&opened)) {
      answer = std::get<std::string>(qora::read_open_file(file->file.get(), file->size, 100));
    } else if (auto* failure = std::get_if<qora::Error>(&opened)) {
      answer = failure->text;
    }
    EXPECT_EQ(answer, c.expected) << c.path;
  }
  // A relative path starts from the working folder, as it stands too.
  const fs::path working = fs::current_path();
  fs::current_path(root.path());
  auto relative = qora::open_regular_file_without_links("link-to-real/inner/doc.csv");
  auto plain = qora::open_regular_file_without_links("real/inner/doc.csv");
  fs::current_path(working);
  EXPECT_EQ(std::get<qora::Error>(relative).text, link_on_the_way);
  EXPECT_TRUE(std::holds_alternative<qora::OpenedRegularFile>(plain));
}

}  // namespace
