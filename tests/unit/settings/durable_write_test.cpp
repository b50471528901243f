#include "util/durable_write.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using qora::replace_file_durably;
using qora::test::TempDir;
using qora::test::read_file;
using qora::test::write_file;

namespace {

constexpr std::string_view kFailure = "Échec de test.";

TEST(ReplaceFileDurably, CreatesTheTargetAndRemovesNothingButTheTemporaryName) {
  TempDir dir;
  const auto status = replace_file_durably(dir / "a.json", dir / "a.json.tmp", "new", kFailure);
  ASSERT_TRUE(status.ok()) << status.error_text();
  EXPECT_EQ(read_file(dir / "a.json"), "new");
  EXPECT_FALSE(fs::exists(dir / "a.json.tmp"));
}

TEST(ReplaceFileDurably, ReplacesAnExistingTargetAndTruncatesAStaleTemporaryFile) {
  TempDir dir;
  write_file(dir / "a.json", "old content");
  write_file(dir / "a.json.tmp", "a much longer stale temporary content");
  const auto status = replace_file_durably(dir / "a.json", dir / "a.json.tmp", "new", kFailure);
  ASSERT_TRUE(status.ok()) << status.error_text();
  EXPECT_EQ(read_file(dir / "a.json"), "new");
}

TEST(ReplaceFileDurably, WritesLargeAndEmptyContentWhole) {
  TempDir dir;
  std::string large(5 * 1024 * 1024 + 7, 'x');
  large.back() = 'y';
  ASSERT_TRUE(replace_file_durably(dir / "big", dir / "big.tmp", large, kFailure).ok());
  EXPECT_EQ(read_file(dir / "big"), large);
  ASSERT_TRUE(replace_file_durably(dir / "big", dir / "big.tmp", "", kFailure).ok());
  EXPECT_EQ(read_file(dir / "big"), "");
}

TEST(ReplaceFileDurably, TemporaryFileThatCannotBeCreatedLeavesTheTargetUnchanged) {
  TempDir dir;
  write_file(dir / "a.json", "old");
  fs::create_directory(dir / "a.json.tmp");
  const auto status = replace_file_durably(dir / "a.json", dir / "a.json.tmp", "new", kFailure);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), kFailure);
  EXPECT_EQ(read_file(dir / "a.json"), "old");
  EXPECT_TRUE(fs::is_directory(dir / "a.json.tmp"));
}

TEST(ReplaceFileDurably, FailedRenameLeavesTheWrittenTemporaryFileInPlace) {
  TempDir dir;
  // A non-empty directory cannot be replaced by a file.
  fs::create_directories(dir / "a.json" / "inside");
  const auto status = replace_file_durably(dir / "a.json", dir / "a.json.tmp", "new", kFailure);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), kFailure);
  EXPECT_EQ(read_file(dir / "a.json.tmp"), "new");
  EXPECT_TRUE(fs::is_directory(dir / "a.json" / "inside"));
}

TEST(ReplaceFileDurably, MissingDirectoryFails) {
  TempDir dir;
  const auto status =
      replace_file_durably(dir / "nowhere" / "a", dir / "nowhere" / "a.tmp", "new", kFailure);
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
