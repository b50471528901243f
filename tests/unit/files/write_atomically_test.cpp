#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "files/path_locks.hpp"
#include "files/write_atomically.hpp"
#include "support/bounded_child.hpp"
#include "support/fake_platform.hpp"
#include "support/private_mounts.hpp"
#include "support/temp_folder.hpp"

using qora::files::temporary_path_for;
using qora::platform::SchemeRequest;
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

TEST(WriteAtomically, WhenTheRenameAndTheDirectWriteFailTheNewBytesStayInTheNamedTemporaryFile) {
  TempFolder folder;
  const auto doc = folder / "a folder";
  std::filesystem::create_directory(doc);
  const auto status = write_atomically(doc, "x");
  ASSERT_FALSE(status.ok());
  const auto temp = temporary_path_for(doc);
  EXPECT_EQ(status.error_text(), "Is a directory ; le nouveau contenu est conserv\u00e9 dans \u00ab " +
                                     temp.native() + " \u00bb");
  EXPECT_EQ(read_text(temp), "x");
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

// The rename of the temporary file is refused (the document is a mount point of its own, as a
// bind-mounted file is) on a small file system, so the new bytes go over the document in place.
// With room enough the document gets them and nothing stays beside it; on a disk too full for
// them the document keeps its old bytes whole, and the temporary file keeps the new ones and is
// named in the answer the page gets. Runs in a child process with mounts of its own, which go
// with it.
TEST(WriteAtomically, TheInPlaceFallbackNeverLosesBothVersionsOnAFullDisk) {
  struct Case {
    const char* name;
    const char* disk_size;
    std::string expected;
  };
  const std::string old_bytes(200 * 1024, 'o');
  const std::string new_bytes(600 * 1024, 'n');
  const std::vector<Case> cases{
      {"room enough", "2m", "answer=200\ndocument=new\nbeside=\n"},
      {"disk too full for the new bytes beside the old ones", "1m",
       "answer=410 named the temporary file\ndocument=old\nbeside=temporary file with the new bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto disk = folder / "disque";
    std::filesystem::create_directory(disk);
    const auto answer = qora::testing::run_bounded([&]() -> std::string {
      if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
      if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, (std::string("size=") + c.disk_size).c_str()) != 0) {
        return std::string("refused: mount tmpfs: ") + std::strerror(errno);
      }
      const auto doc = disk / "classeur.csv";
      write_text(doc, old_bytes);
      if (::mount(doc.c_str(), doc.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string("refused: bind mount: ") + std::strerror(errno);
      }
      qora::fake::FakeApp app;
      auto files = std::make_shared<qora::files::Files>(folder / "fichiers.json");
      app.states().manage(files, "Files");
      const std::string token = qora::files::register_file(*files, doc);
      const auto reply = qora::files::serve_file_request(
          app, SchemeRequest{.method = "POST",
                             .uri = "qora-local://localhost/__fichier__/ecrire?jeton=" + token,
                             .body = qora::platform::body_from_bytes(new_bytes),
                             .webview_label = "local",
                             .webview_url = "qora-local://localhost/dalvor/local/vantrel/"});
      std::string out = "answer=" + std::to_string(reply.status);
      std::string beside;
      for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        if (entry.path() == doc) continue;
        const bool whole = read_text(entry.path()) == new_bytes;
        beside += whole ? "temporary file with the new bytes" : entry.path().filename().string();
        if (reply.status != 200 && reply.body.find(entry.path().native()) != std::string::npos) {
          out += " named the temporary file";
        }
      }
      const std::string now = read_text(doc);
      out += "\ndocument=" + std::string(now == new_bytes ? "new" : now == old_bytes ? "old" : "torn");
      out += "\nbeside=" + beside + "\n";
      return out;
    });
    ASSERT_TRUE(answer.answered) << answer.failure;
    EXPECT_EQ(answer.text, c.expected);
  }
}
