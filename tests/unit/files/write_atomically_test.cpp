#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include "util/file_descriptor.hpp"

using qora::files::temporary_name;
using qora::platform::SchemeRequest;
using qora::files::write_atomically;
using qora::testing::read_text;
using qora::testing::TempFolder;
using qora::testing::names_in;
using qora::testing::write_text;

namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

}  // namespace

TEST(WriteAtomically, TheTemporaryNameFitsTheFoldersLimitWithoutSplittingACharacter) {
  struct Case {
    std::string document;
    std::size_t name_max;
    std::string expected;
  };
  const std::string e_acute = "\u00e9";   // 2 bytes
  const std::string euro = "\u20ac";      // 3 bytes
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::vector<Case> cases{
      {"Budget 2025.xlsx", 255, ".Budget 2025.xlsx.0a1b2c3d4e5f.qora-tmp"},
      // 1 + 232 + 22 bytes: the longest part of the document's name that fits.
      {std::string(255, 'a'), 255, "." + std::string(232, 'a') + ".0a1b2c3d4e5f.qora-tmp"},
      {std::string(232, 'a'), 255, "." + std::string(232, 'a') + ".0a1b2c3d4e5f.qora-tmp"},
      {times(e_acute, 127), 255, "." + times(e_acute, 116) + ".0a1b2c3d4e5f.qora-tmp"},
      {"a" + times(e_acute, 127), 255, ".a" + times(e_acute, 115) + ".0a1b2c3d4e5f.qora-tmp"},
      {times(euro, 85), 255, "." + times(euro, 77) + ".0a1b2c3d4e5f.qora-tmp"},
      {"classeur.csv", 30, ".classeu.0a1b2c3d4e5f.qora-tmp"},
      {"", 255, "..0a1b2c3d4e5f.qora-tmp"},
  };
  for (const auto& c : cases) {
    const std::string name = temporary_name(c.document, "0a1b2c3d4e5f", c.name_max);
    EXPECT_EQ(name, c.expected) << c.document.size() << " bytes";
    EXPECT_LE(name.size(), c.name_max);
  }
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
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a.xlsx"});
}

// Names of 246 to 255 bytes, the longest a folder holds, save like any other: the temporary
// file's name is shortened to fit.
TEST(WriteAtomically, DocumentsWithTheLongestNamesSave) {
  const std::string e_acute = "\u00e9";
  std::string accented;
  while (accented.size() + e_acute.size() + 4 <= 255) accented += e_acute;
  const std::vector<std::string> names{std::string(242, 'n') + ".csv", std::string(246, 'n') + ".csv",
                                       std::string(251, 'n') + ".csv", accented + ".csv"};
  for (const auto& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes");
    TempFolder folder;
    const auto doc = folder / name;
    write_text(doc, "old");
    const auto status = write_atomically(doc, "new");
    EXPECT_TRUE(status.ok()) << status.error_text();
    EXPECT_EQ(read_text(doc), "new");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
  }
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

// A document opened through a link of the user's own is saved where the link pointed when it was
// opened; the link stays.
TEST(WriteAtomically, ADocumentOpenedThroughALinkIsSavedWhereTheLinkPointed) {
  TempFolder folder;
  const auto real = folder / "real" / "doc.xlsx";
  write_text(real, "old");
  const auto link = folder / "link.xlsx";
  std::filesystem::create_symlink("real/doc.xlsx", link);
  TempFolder config;
  qora::files::Files files(config / "fichiers.json");
  const auto path = qora::files::lookup_token(files, qora::files::register_file(files, link));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::canonical(real));
  ASSERT_TRUE(write_atomically(*path, "new").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_text(real), "new");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"link.xlsx", "real"}));
  EXPECT_EQ(names_in(folder / "real"), std::vector<std::string>{"doc.xlsx"});
}

// Files a save did not make are never opened nor removed, whatever their names: a user's own
// ".doc.csv.qora-tmp", a link under such a name pointing elsewhere.
TEST(WriteAtomically, NeverTouchesAFileItDidNotMake) {
  TempFolder folder;
  const auto doc = folder / "doc.csv";
  const auto other = folder / "a.xlsx";
  write_text(folder / ".doc.csv.qora-tmp", "the user's own file");
  write_text(folder / "victim", "precious");
  std::filesystem::create_symlink(folder / "victim", folder / ".a.xlsx.qora-tmp");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(write_atomically(doc, "document").ok());
    ASSERT_TRUE(write_atomically(other, "other").ok());
  }
  EXPECT_EQ(read_text(doc), "document");
  EXPECT_EQ(read_text(other), "other");
  EXPECT_FALSE(std::filesystem::is_symlink(other));
  EXPECT_EQ(read_text(folder / ".doc.csv.qora-tmp"), "the user's own file");
  EXPECT_EQ(read_text(folder / "victim"), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / ".a.xlsx.qora-tmp"));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".a.xlsx.qora-tmp", ".doc.csv.qora-tmp",
                                                               "a.xlsx", "doc.csv", "victim"}));
}

TEST(WriteAtomically, AMissingFolderIsReportedInTheSystemsWords) {
  TempFolder folder;
  const auto status = write_atomically(folder / "absent" / "a.xlsx", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "No such file or directory");
}

TEST(WriteAtomically, AFolderInTheDocumentsPlaceIsRefusedBeforeAnythingIsWritten) {
  TempFolder folder;
  const auto doc = folder / "a folder";
  std::filesystem::create_directory(doc);
  const auto status = write_atomically(doc, "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "c'est un dossier, pas un fichier ordinaire");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a folder"});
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
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a.xlsx"});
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

// Where unnamed files cannot be had (here: /proc, through which an unnamed file gets its name, is
// hidden), the temporary file is created under a name of its own from the start: the longest
// names still save, a user's files under temporary-like names stay, and a write that fails
// removes the name it made and nothing else. Runs in a child process with mounts of its own.
TEST(WriteAtomically, WithoutUnnamedFilesTheTemporaryFileIsMadeUnderANameOfItsOwn) {
  TempFolder folder;
  const std::string longest(251, 'n');
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
    if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) {
      return std::string("refused: hiding /proc: ") + std::strerror(errno);
    }
    std::string out;
    write_text(folder / ".doc.csv.qora-tmp", "the user's own file");
    const auto status = write_atomically(folder / "doc.csv", "document");
    out += "doc.csv: " + (status.ok() ? read_text(folder / "doc.csv") : status.error_text()) + "\n";
    const auto long_status = write_atomically(folder / (longest + ".csv"), "long");
    out += "longest: " + (long_status.ok() ? read_text(folder / (longest + ".csv")) : long_status.error_text()) + "\n";
    const auto refused = qora::files::write_body_atomically(
        folder / "doc.csv", qora::platform::body_from_bytes(std::string(2000, 'x')), 1000);
    out += std::string("too large: ") + (refused ? "refused" : "written") + "\n";
    for (const auto& name : names_in(folder.path())) out += (name.size() > 40 ? "longest.csv" : name) + "\n";
    out += "user's file: " + read_text(folder / ".doc.csv.qora-tmp") + "\n";
    return out;
  });
  ASSERT_TRUE(answer.answered) << answer.failure;
  EXPECT_EQ(answer.text,
            "doc.csv: document\nlongest: long\ntoo large: refused\n"
            ".doc.csv.qora-tmp\ndoc.csv\nlongest.csv\nuser's file: the user's own file\n");
}

// The rename of the temporary file is refused (the document is a mount point of its own, as a
// bind-mounted file is) on a small file system, so the new bytes go over the document in place.
// With room enough the document gets them and nothing stays beside it; on a disk too full for
// them the document keeps its old bytes whole, and since the page still holds the new ones,
// the temporary file goes too. Runs in a child process with mounts of its own, which go with it.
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
       "answer=410\ndocument=old\nbeside=\n"},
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

// Another program writing the same document in place (a second user saving the same shared
// document) holds the document's advisory lock: this save's write in place waits for it to end,
// so that their bytes never mix. The rename is refused because the document is bind-mounted over
// itself; runs in a child process with mounts of its own.
TEST(WriteAtomically, AWriteInPlaceWaitsForAnotherProgramsWriteInPlace) {
  TempFolder folder;
  const auto doc = folder / "classeur.csv";
  write_text(doc, "old");
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
    if (::mount(doc.c_str(), doc.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("refused: bind mount: ") + std::strerror(errno);
    }
    qora::Descriptor other(::open(doc.c_str(), O_RDONLY | O_CLOEXEC));
    if (!other.valid() || ::flock(other.get(), LOCK_EX) != 0) return std::strerror(errno);
    const pid_t saver = ::fork();
    if (saver == 0) {
      ::close(other.release());  // the other program's lock stays with the other program
      ::_exit(write_atomically(doc, "new").ok() ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string out = "while the other program writes: " + read_text(doc) + "\n";
    other = qora::Descriptor(-1);  // its write ends, and its lock goes
    int status = 0;
    while (::waitpid(saver, &status, 0) < 0 && errno == EINTR) {
    }
    out += std::string("saved: ") + (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "yes" : "no");
    return out + "\nthen: " + read_text(doc) + "\n";
  });
  ASSERT_TRUE(answer.answered) << answer.failure;
  if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
  EXPECT_EQ(answer.text, "while the other program writes: old\nsaved: yes\nthen: new\n");
}
