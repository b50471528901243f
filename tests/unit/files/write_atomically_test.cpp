#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

#include "files/path_locks.hpp"
#include "files/write_atomically.hpp"
#include "support/temp_folder.hpp"

using qora::files::temporary_path_for;
using qora::files::write_atomically;
using qora::testing::read_text;
using qora::testing::TempFolder;
using qora::testing::write_text;

namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

}  // namespace

TEST(WriteAtomically, TheTemporaryFileSitsBesideTheDocument) {
  EXPECT_EQ(temporary_path_for("/home/ana/Budget 2025.xlsx"), "/home/ana/.Budget 2025.xlsx.qora-tmp");
}

TEST(WriteAtomically, CreatesOrReplacesTheDocumentAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const auto doc = folder / "a.xlsx";
  ASSERT_TRUE(write_atomically(doc, "first").ok());
  EXPECT_EQ(read_text(doc), "first");
  ASSERT_TRUE(write_atomically(doc, "second, longer").ok());
  EXPECT_EQ(read_text(doc), "second, longer");
  ASSERT_TRUE(write_atomically(doc, "").ok());
  EXPECT_EQ(read_text(doc), "");
  EXPECT_FALSE(std::filesystem::exists(temporary_path_for(doc)));
}

TEST(WriteAtomically, KeepsTheDocumentsPermissionBits) {
  TempFolder folder;
  const auto doc = folder / "private.xlsx";
  write_text(doc, "old");
  ASSERT_EQ(::chmod(doc.c_str(), 0640), 0);
  ASSERT_TRUE(write_atomically(doc, "new").ok());
  EXPECT_EQ(mode_of(doc), 0640u);
  ASSERT_EQ(::chmod(doc.c_str(), 0604), 0);  // bits the file-creation mask would strip
  ASSERT_TRUE(write_atomically(doc, "newer").ok());
  EXPECT_EQ(mode_of(doc), 0604u);
}

TEST(WriteAtomically, WritesThroughALinkAndKeepsTheLink) {
  TempFolder folder;
  const auto real = folder / "real" / "doc.xlsx";
  write_text(real, "old");
  const auto link = folder / "link.xlsx";
  std::filesystem::create_symlink("real/doc.xlsx", link);
  ASSERT_TRUE(write_atomically(link, "new").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_text(real), "new");
  EXPECT_FALSE(std::filesystem::exists(folder / ".link.xlsx.qora-tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "real" / ".doc.xlsx.qora-tmp"));
}

TEST(WriteAtomically, NeverWritesThroughSomethingLeftInPlaceOfTheTemporaryFile) {
  TempFolder folder;
  const auto doc = folder / "a.xlsx";
  const auto victim = folder / "victim";
  write_text(victim, "precious");
  std::filesystem::create_symlink(victim, temporary_path_for(doc));
  ASSERT_TRUE(write_atomically(doc, "document").ok());
  EXPECT_EQ(read_text(victim), "precious");
  EXPECT_EQ(read_text(doc), "document");
  EXPECT_FALSE(std::filesystem::is_symlink(doc));

  write_text(temporary_path_for(doc), "stale bytes of an interrupted write, longer than new");
  ASSERT_TRUE(write_atomically(doc, "again").ok());
  EXPECT_EQ(read_text(doc), "again");
  EXPECT_FALSE(std::filesystem::exists(temporary_path_for(doc)));
}

TEST(WriteAtomically, AMissingFolderIsReportedInTheSystemsWords) {
  TempFolder folder;
  const auto status = write_atomically(folder / "absent" / "a.xlsx", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "No such file or directory");
}

TEST(WriteAtomically, WhenTheRenameAndTheDirectWriteFailNothingIsLeftBehind) {
  TempFolder folder;
  const auto doc = folder / "a folder";
  std::filesystem::create_directory(doc);
  const auto status = write_atomically(doc, "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "Is a directory");
  EXPECT_FALSE(std::filesystem::exists(temporary_path_for(doc)));
}

TEST(WriteAtomically, AFailedTemporaryWriteLeavesTheDocumentAndRemovesTheTemporaryFile) {
  TempFolder folder;
  const auto doc = folder / "a.xlsx";
  write_text(doc, "old");
  // A file-size limit makes the write fail part way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto status = write_atomically(doc, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "File too large");
  EXPECT_EQ(read_text(doc), "old");
  EXPECT_FALSE(std::filesystem::exists(temporary_path_for(doc)));
}

TEST(WriteAtomically, TwoWritersOfOneDocumentTakeTurns) {
  TempFolder folder;
  const auto doc = folder / "shared.xlsx";
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  std::atomic<int> failures{0};
  auto writer = [&](const std::filesystem::path& path, const std::string& bytes) {
    for (int i = 0; i < 15; ++i) {
      if (!write_atomically(path, bytes).ok()) ++failures;
    }
  };
  std::thread first(writer, doc, a);
  std::thread second(writer, folder.path() / "." / "shared.xlsx", b);  // another spelling
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string final_bytes = read_text(doc);
  EXPECT_TRUE(final_bytes == a || final_bytes == b);
}

TEST(PathLocks, OneLockPerFileWhateverTheSpelling) {
  TempFolder folder;
  write_text(folder / "sub" / "doc.xlsx", "x");
  std::filesystem::create_symlink(folder / "sub" / "doc.xlsx", folder / "link.xlsx");
  qora::files::PathLocks locks;
  const auto lock = locks.lock_for(folder / "sub" / "doc.xlsx");
  EXPECT_EQ(locks.lock_for(folder.path() / "sub" / "." / "doc.xlsx"), lock);
  EXPECT_EQ(locks.lock_for(folder.path() / "sub" / ".." / "sub" / "doc.xlsx"), lock);
  EXPECT_EQ(locks.lock_for(folder / "link.xlsx"), lock);
  EXPECT_NE(locks.lock_for(folder / "sub" / "other.xlsx"), lock);
}
