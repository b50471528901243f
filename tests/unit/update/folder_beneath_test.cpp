#include "util/folder_beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace qora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_text;

// The inode of the folder an open descriptor holds, or of the folder at `path`.
ino_t inode_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A folder is reached by its path below the base, or the walk says which kind of name stopped it;
// nothing is made on the way unless asked, and never through a link.
TEST(FolderBeneath, ReachesFoldersBelowTheBaseAndNeverThroughALink) {
  TempFolder base;
  TempFolder elsewhere;
  write_text(base / "a/b/file", "x");
  fs::create_directories(elsewhere / "c");
  fs::create_directory_symlink(elsewhere.path(), base / "a/link");
  fs::create_directory_symlink("b", base / "a/inner-link");
  const Descriptor opened(::open(base.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(opened.valid());
  struct Case {
    fs::path relative;
    bool make;
    int error;            // 0 when reached
    fs::path reached;     // below `base`, when reached
  };
  const std::vector<Case> cases{
      {"", false, 0, ""},
      {"a/b", false, 0, "a/b"},
      {"a/b/", false, 0, "a/b"},
      {"a/link", false, ELOOP, ""},
      {"a/link/c", true, ELOOP, ""},
      {"a/inner-link", false, ELOOP, ""},
      {"a/b/file", false, ENOTDIR, ""},
      {"a/b/file/d", true, ENOTDIR, ""},
      {"a/missing", false, ENOENT, ""},
      {"a/../a", false, EINVAL, ""},
      {"./a", false, EINVAL, ""},
      {base.path(), false, EINVAL, ""},
      {"a/new/deeper", true, 0, "a/new/deeper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative.string() + (c.make ? " (made)" : ""));
    const FolderBeneath found = open_folder_beneath(opened.get(), c.relative, c.make);
    EXPECT_EQ(found.error, c.error) << std::strerror(found.error);
    EXPECT_EQ(found.folder.valid(), c.error == 0);
    if (c.error == 0) {
      EXPECT_EQ(inode_of(found.folder.get()), inode_of(base / c.reached.string()));
    }
  }
  EXPECT_FALSE(fs::exists(elsewhere / "c/d"));
  EXPECT_FALSE(fs::exists(base / "a/b/file/d"));
}

}  // namespace
}  // namespace qora
