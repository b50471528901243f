// Journals that this updater did not write as they stand: a damaged or planted journal, names of
// the prefix or of the unpacking folder that lead through a link, a journal in a folder that
// another user owns or may write. Their settling never reaches beyond the prefix, never removes
// more than an empty folder, and refuses what it cannot trust: nothing moves, the folder and its
// journal stay, and the installation is said to need repair.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/bounded_child.hpp"
#include "support/private_mounts.hpp"
#include "update/install_prefix.hpp"
#include "update_test_support.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

const std::string kStaging = ".qora-vantrel-update-AbC123";

void install_old_release(const fs::path& prefix) {
  write_text(prefix / "bin/qora-vantrel", "old program");
  write_text(prefix / "share/qora-vantrel/standalone/pages/home.html", "old home");
}

json place(std::string_view base, const std::string& relative) {
  return json::array({base, relative});
}

json file_move(json from, json to, std::uint64_t inode) {
  return {{"de", std::move(from)}, {"vers", std::move(to)}, {"dossier", false},
          {"echange", false},      {"garde", nullptr},      {"inode", inode}};
}

// The journal of an install whose last move, the program's, was not made (no file has inode 0):
// its settling undoes `moves`, last first, then removes `made` folders.
std::string undone_journal(json moves, json made) {
  moves.push_back(file_move(place("decompression", "bin/qora-vantrel"),
                            place("prefixe", "bin/qora-vantrel"), 0));
  return json{{"deplacements", std::move(moves)}, {"dossiers_crees", std::move(made)}}.dump();
}

std::uint64_t inode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + path.string());
  return info.st_ino;
}

// What a start leaves: the program, the user's file beyond the prefix, and whether the journal
// stays with the installation needing repair.
std::string after_a_start(const fs::path& prefix, const fs::path& beyond) {
  settle_interrupted_installs(prefix);
  remove_install_leftovers(prefix);
  const bool kept = fs::exists(prefix / kStaging / std::string(kJournalName));
  return "program: " + read_text(prefix / "bin/qora-vantrel") +
         "\nbeyond: " + (fs::exists(beyond) ? read_text(beyond) : "deleted") +
         "\njournal: " + (kept ? "kept" : "settled") +
         "\nneeds repair: " + (install_needs_repair(prefix) ? "yes" : "no");
}

TEST(InstallJournal, ASettlingReachesNothingBeyondAnEmptyFolderOfThePrefix) {
  struct Case {
    std::string name;
    std::function<std::string(const fs::path& prefix, const fs::path& beyond)> arrange;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"the program among the created folders",
       [](const fs::path&, const fs::path&) {
         return undone_journal(json::array(), json::array({place("prefixe", "bin/qora-vantrel"),
                                                           place("prefixe", "bin")}));
       },
       "program: old program\nbeyond: the user's\njournal: settled\nneeds repair: no"},
      {"a created folder named through a link in the unpacking folder",
       [](const fs::path& prefix, const fs::path& beyond) {
         fs::create_directory_symlink(beyond.parent_path(), prefix / kStaging / "lien");
         return undone_journal(json::array(),
                               json::array({place("decompression", "lien/notes.txt")}));
       },
       "program: old program\nbeyond: the user's\njournal: settled\nneeds repair: no"},
      {"a move undone through a link in the prefix",
       [](const fs::path& prefix, const fs::path& beyond) {
         fs::create_directory_symlink(beyond.parent_path(), prefix / "share/lien");
         write_text(prefix / kStaging / "pris.txt", "planted");
         return undone_journal(json::array({file_move(place("prefixe", "share/lien/notes.txt"),
                                                      place("decompression", "pris.txt"),
                                                      inode_of(prefix / kStaging / "pris.txt"))}),
                               json::array());
       },
       "program: old program\nbeyond: the user's\njournal: kept\nneeds repair: yes"},
      {"a journal that is a link to one elsewhere",
       [](const fs::path& prefix, const fs::path& beyond) {
         write_text(beyond.parent_path() / "journal",
                    undone_journal(json::array(),
                                   json::array({place("prefixe", "bin/qora-vantrel")})));
         fs::create_symlink(beyond.parent_path() / "journal",
                            prefix / kStaging / std::string(kJournalName));
         return std::string();
       },
       "program: old program\nbeyond: the user's\njournal: kept\nneeds repair: yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    TempFolder home;
    install_old_release(prefix.path());
    const fs::path beyond = home / "notes.txt";
    write_text(beyond, "the user's");
    fs::create_directories(prefix / kStaging);
    fs::permissions(prefix / kStaging, fs::perms::owner_all);
    const std::string journal = c.arrange(prefix.path(), beyond);
    if (!journal.empty()) write_text(prefix / kStaging / std::string(kJournalName), journal);
    EXPECT_EQ(after_a_start(prefix.path(), beyond), c.expected);
  }
}

// The users of a machine where the application is installed in a folder they share, sticky as
// such folders are: the one who runs it, and another.
constexpr uid_t kUser = 4101;
constexpr uid_t kOther = 4102;
constexpr gid_t kTeam = 4200;
const fs::path kDisk = "/tmp";
const fs::path kShared = kDisk / "partage";
const fs::path kHome = kDisk / "maison";

// A link has no mode of its own: only its owner changes.
void own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  if (::lchown(path.c_str(), uid, gid) != 0 ||
      (!fs::is_symlink(path) && ::chmod(path.c_str(), mode) != 0)) {
    throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  }
}

// What `work` answers when run as `uid`, in the team's group.
std::string as_user(uid_t uid, const std::function<std::string()>& work) {
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    const gid_t groups[] = {static_cast<gid_t>(uid), kTeam};
    if (::setgroups(2, groups) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      return std::string("identity refused: ") + std::strerror(errno);
    }
    return work();
  });
  return answer.answered ? answer.text : "no answer (" + answer.failure + ")";
}

TEST(InstallJournal, OnlyTheUsersOwnUnpackingFolderAndJournalAreSettled) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "playing several users of one machine needs root (setresuid), run as uid "
                 << ::geteuid();
  }
  struct Case {
    std::string name;
    uid_t folder_owner;
    mode_t folder_mode;
    uid_t journal_owner;
  };
  const std::vector<Case> cases{
      {"another user's folder and journal", kOther, 0755, kOther},
      {"the user's folder, which the team may write", kUser, 0770, kUser},
      {"the user's folder, another user's journal", kUser, 0700, kOther},
  };
  const fs::path staging = kShared / kStaging;
  const fs::path beyond = kHome / "notes.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = qora::testing::run_bounded([&]() -> std::string {
      if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
      if (::mount("tmpfs", kDisk.c_str(), "tmpfs", 0, "mode=0755,size=4m") != 0) {
        return std::string("refused: tmpfs over /tmp: ") + std::strerror(errno);
      }
      fs::create_directories(kShared);
      own(kShared, 0, kTeam, 01777);
      install_old_release(kShared);
      for (const auto& entry : fs::recursive_directory_iterator(kShared)) {
        own(entry.path(), kUser, kUser, entry.is_directory() ? 0755 : 0644);
      }
      write_text(beyond, "the user's");
      own(kHome, kUser, kUser, 0700);
      own(beyond, kUser, kUser, 0600);
      // Planted: a link in the unpacking folder to the user's home, and a journal that removes
      // what it leads to among its created folders.
      fs::create_directories(staging);
      fs::create_directory_symlink(kHome, staging / "lien");
      write_text(staging / std::string(kJournalName),
                 undone_journal(json::array(),
                                json::array({place("decompression", "lien/notes.txt")})));
      own(staging / "lien", c.folder_owner, c.folder_owner, 0);
      own(staging / std::string(kJournalName), c.journal_owner, c.journal_owner, 0644);
      own(staging, c.folder_owner, kTeam, c.folder_mode);
      return as_user(kUser, [&] { return after_a_start(kShared, beyond); });
    }, std::chrono::seconds(60));
    ASSERT_TRUE(answer.answered) << answer.failure;
    if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text,
              "program: old program\nbeyond: the user's\njournal: kept\nneeds repair: yes");
  }
}

}  // namespace
}  // namespace qora::update
