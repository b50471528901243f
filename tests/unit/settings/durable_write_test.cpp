#include "util/durable_write.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using qora::replace_file_durably;
using qora::test::TempDir;
using qora::test::names_in;
using qora::test::read_file;
using qora::test::write_file;

namespace {

constexpr std::string_view kFailure = "Échec de test.";

TEST(ReplaceFileDurably, CreatesTheTargetAndLeavesNothingElse) {
  TempDir dir;
  const auto status = replace_file_durably(dir / "a.json", "new", kFailure);
  ASSERT_TRUE(status.ok()) << status.error_text();
  EXPECT_EQ(read_file(dir / "a.json"), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.json"});
}

// The temporary file is one of this write's own: what stands under the name anyone can foresee,
// the file's name with ".tmp" added (a stale file, a folder, a link another user put there), is
// neither written, followed nor removed.
TEST(ReplaceFileDurably, LeavesWhateverIsUnderAPredictableTemporaryNameAlone) {
  TempDir dir;
  write_file(dir / "a.json", "old content");
  write_file(dir / "a.json.tmp", "a much longer stale temporary content");
  fs::create_directory(dir / "b.json.tmp");
  write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "c.json.tmp");
  for (const char* name : {"a.json", "b.json", "c.json"}) {
    const auto status = replace_file_durably(dir / name, "new", kFailure);
    ASSERT_TRUE(status.ok()) << name << ": " << status.error_text();
    EXPECT_EQ(read_file(dir / name), "new") << name;
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(read_file(dir / "a.json.tmp"), "a much longer stale temporary content");
  EXPECT_TRUE(fs::is_directory(dir / "b.json.tmp"));
  EXPECT_EQ(read_file(dir / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir / "c.json.tmp"));
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"a.json", "a.json.tmp", "b.json", "b.json.tmp", "c.json",
                                      "c.json.tmp", "victim"}));
}

// A write killed between naming its temporary file and the rename leaves it behind: the next
// write that replaces the file removes such leftovers of its own, and nothing else.
TEST(ReplaceFileDurably, RemovesTheTemporaryFilesThatEarlierWritesCutShortLeft) {
  TempDir dir;
  write_file(dir / "a.json", "old");
  write_file(dir / "a.json.0123456789ab.tmp", "cut short");
  write_file(dir / "a.json.fedcba987654.tmp", "cut short too");
  write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "a.json.00000000000a.tmp");
  fs::create_directory(dir / "a.json.00000000000b.tmp");
  for (const char* kept : {"a.json.0123456789AB.tmp", "a.json.0123456789a.tmp",
                           "b.json.0123456789ab.tmp", "a.json.0123456789abc.tmp"}) {
    write_file(dir / kept, "not ours");
  }
  ASSERT_TRUE(replace_file_durably(dir / "a.json", "new", kFailure).ok());
  EXPECT_EQ(read_file(dir / "a.json"), "new");
  EXPECT_EQ(read_file(dir / "victim"), "precious");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"a.json", "a.json.00000000000a.tmp",
                                      "a.json.00000000000b.tmp", "a.json.0123456789AB.tmp",
                                      "a.json.0123456789a.tmp", "a.json.0123456789abc.tmp",
                                      "b.json.0123456789ab.tmp", "victim"}));
}

TEST(ReplaceFileDurably, WritesLargeAndEmptyContentWhole) {
  TempDir dir;
  std::string large(5 * 1024 * 1024 + 7, 'x');
  large.back() = 'y';
  ASSERT_TRUE(replace_file_durably(dir / "big", large, kFailure).ok());
  EXPECT_EQ(read_file(dir / "big"), large);
  ASSERT_TRUE(replace_file_durably(dir / "big", "", kFailure).ok());
  EXPECT_EQ(read_file(dir / "big"), "");
}

// A kept temporary file of a unique name would pile up at every failed save.
TEST(ReplaceFileDurably, FailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  // A non-empty directory cannot be replaced by a file.
  fs::create_directories(dir / "a.json" / "inside");
  const auto status = replace_file_durably(dir / "a.json", "new", kFailure);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), kFailure);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.json"});
  EXPECT_TRUE(fs::is_directory(dir / "a.json" / "inside"));
}

TEST(ReplaceFileDurably, MissingDirectoryFails) {
  TempDir dir;
  const auto status = replace_file_durably(dir / "nowhere" / "a", "new", kFailure);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), kFailure);
}

// The document writer ignores a folder that cannot be flushed, the settings writer reports it:
// both rely on this answer.
TEST(FlushFolder, AnswersTheErrorOfAFolderThatCannotBeOpened) {
  TempDir dir;
  EXPECT_EQ(qora::flush_folder(dir.path()), 0);
  EXPECT_EQ(qora::flush_folder(dir / "nowhere"), ENOENT);
  write_file(dir / "a.json", "x");
  EXPECT_EQ(qora::flush_folder(dir / "a.json"), ENOTDIR);
}

TEST(WriteFlushAndClose, AnswersTheErrorOfAFileOpenForReadingOnly) {
  TempDir dir;
  write_file(dir / "a.json", "old");
  qora::Descriptor file(::open((dir / "a.json").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(qora::write_flush_and_close(file, "new"), EBADF);
  EXPECT_EQ(read_file(dir / "a.json"), "old");
}

}  // namespace
