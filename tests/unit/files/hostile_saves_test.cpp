// Saves of local documents on a machine shared with other users, and on odd file systems: a save
// never gives anyone more access to the document, never writes through something put in the
// document's place, never waits on it, never replaces a document the user may not write, and
// leaves nothing beside the document.
//
// Each case runs in a child process with a mount namespace of its own, on a small tmpfs mounted
// over /tmp there (a folder every user may reach; the build tree may lie where only root may),
// and plays the users by changing the identity of grandchildren. Playing other users needs root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "files/write_atomically.hpp"
#include "support/bounded_child.hpp"
#include "support/fake_platform.hpp"
#include "support/private_mounts.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using qora::testing::read_text;
using qora::testing::write_text;

namespace {

// The users of the machine: the one who saves, a colleague who shares a folder with them, and one
// whom the document's access list shuts out. All three are in the team's group.
constexpr uid_t kSaver = 4101;
constexpr uid_t kColleague = 4102;
constexpr uid_t kShutOut = 4103;
constexpr gid_t kTeam = 4200;

const fs::path kDisk = "/tmp";
const fs::path kShared = kDisk / "partage";           // the team's sticky folder
const fs::path kPrivate = kDisk / "prive";            // the saver's own folder
const fs::path kRegistry = kDisk / "registre" / "fichiers.json";
constexpr std::string_view kAccessList = "system.posix_acl_access";
constexpr std::string_view kDefaultAccessList = "system.posix_acl_default";

// A POSIX access list as the kernel stores it in "system.posix_acl_access": version 2, then the
// entries ordered by tag and id.
struct AclEntry {
  std::uint16_t tag;  // 0x01 owner, 0x02 named user, 0x04 group, 0x10 mask, 0x20 others
  std::uint16_t perm;
  std::uint32_t id;
};
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string acl_bytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// Owner and group read and write; `shut_out` nothing at all, whatever the group gives.
std::string list_shutting_out(uid_t shut_out) {
  return acl_bytes({{0x01, 6, kNoId}, {0x02, 0, shut_out}, {0x04, 6, kNoId}, {0x10, 6, kNoId},
                    {0x20, 0, kNoId}});
}

void set_attribute(const fs::path& path, std::string_view name, const std::string& value) {
  if (::setxattr(path.c_str(), std::string(name).c_str(), value.data(), value.size(), 0) != 0) {
    throw std::runtime_error("setxattr " + std::string(name) + ": " + std::strerror(errno));
  }
}

// The attribute's value, or "none".
std::string attribute(const fs::path& path, std::string_view name) {
  char value[512];
  const ssize_t got = ::getxattr(path.c_str(), std::string(name).c_str(), value, sizeof value);
  return got < 0 ? "none" : std::string(value, static_cast<std::size_t>(got));
}

void make_folder(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  fs::create_directories(path);
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("folder " + path.native() + ": " + std::strerror(errno));
  }
}

void make_file(const fs::path& path, const std::string& text, uid_t uid, gid_t gid, mode_t mode) {
  write_text(path, text);
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("file " + path.native() + ": " + std::strerror(errno));
  }
}

// What `work` answers when run as `uid` (its own group first, then the team's), or why it did
// not answer in time.
std::string as_user(uid_t uid, const std::function<std::string()>& work,
                    std::chrono::milliseconds time = std::chrono::seconds(5)) {
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    // A home of the user's own, where the fake application keeps its files.
    const fs::path home = kDisk / ("maison-" + std::to_string(uid));
    make_folder(home, uid, uid, 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TMPDIR", home.c_str(), 1);
    const gid_t groups[] = {static_cast<gid_t>(uid), kTeam};
    if (::setgroups(2, groups) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      return std::string("identity refused: ") + std::strerror(errno);
    }
    return work();
  }, time);
  return answer.answered ? answer.text : "no answer (" + answer.failure + ")";
}

// What a user sees of a file: its text, or why it may not be read.
std::string read_as(uid_t uid, const fs::path& path) {
  return as_user(uid, [&]() -> std::string {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return read_text(path);
  });
}

std::string owner_and_mode(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u %04o", info.st_uid, info.st_gid, info.st_mode & 07777);
  return text;
}

// The names in a folder, sorted, on one line.
std::string names_in(const fs::path& folder) {
  std::string text;
  for (const auto& name : qora::testing::names_in(folder)) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The saver opens the document in the local window (its token is kept in the registry file).
std::string open_document(const fs::path& document) {
  return as_user(kSaver, [&] {
    qora::files::Files files(kRegistry);
    return qora::files::register_file(files, document);
  });
}

// The saver's page asks the file service for `action` ("ecrire", "lire") on the document of
// `token`, with `body`: the answer's status, and its message when it is a refusal.
std::string ask(const std::string& action, const std::string& token, const std::string& body) {
  return as_user(kSaver, [&]() -> std::string {
    qora::fake::FakeApp app;
    app.states().manage(qora::files::load_files(kRegistry), "Files");
    const auto reply = qora::files::serve_file_request(
        app, qora::platform::SchemeRequest{
                 .method = "POST",
                 .uri = "qora-local://localhost/__fichier__/" + action + "?jeton=" + token,
                 .body = qora::platform::body_from_bytes(body),
                 .webview_label = "local",
                 .webview_url = "qora-local://localhost/dalvor/local/vantrel/"});
    if (reply.status == 200) return "200";
    return std::to_string(reply.status) + " " + reply.body;
  });
}

// The saver's page saves `text` over the document of `token`.
std::string save(const std::string& token, const std::string& text) {
  return ask("ecrire", token, text);
}

std::string refusal(const std::string& reason) {
  return "410 {\"detail\":\"Le fichier n'est plus accessible (" + reason +
         ") : utilisez \u00ab Enregistrer sous\u2026 \u00bb.\"}";
}

// A file system whose files keep no permission bits (a FAT drive through FUSE, say).
class NoModes : public qora::files::FileModes {
 public:
  explicit NoModes(int code) : code_(code) {}
  int set(int, mode_t) const override { return code_; }

 private:
  int code_;
};

struct Case {
  const char* name;
  const char* disk_size;
  std::function<std::string()> play;  // as root, on the fresh disk
  std::string expected;
};

std::vector<Case> hostile_cases() {
  const fs::path shared_doc = kShared / "budget.csv";
  return {
      {"the document's access list and a user attribute survive a save; the user it shuts out "
       "still cannot read",
       "4m",
       [=] {
         make_file(shared_doc, "ancien", kSaver, kTeam, 0660);
         set_attribute(shared_doc, kAccessList, list_shutting_out(kShutOut));
         set_attribute(shared_doc, "user.auteur", "Alice");
         const std::string list = attribute(shared_doc, kAccessList);
         const std::string answer = save(open_document(shared_doc), "nouveau");
         const bool kept = attribute(shared_doc, kAccessList) == list;
         return answer + "\nlist " + (kept ? "kept" : "changed") +
                "\nauteur=" + attribute(shared_doc, "user.auteur") +
                "\ncolleague reads: " + read_as(kColleague, shared_doc) +
                "\nshut out reads: " + read_as(kShutOut, shared_doc);
       },
       "200\nlist kept\nauteur=Alice\ncolleague reads: nouveau\nshut out reads: Permission denied"},
      {"a document without an access list, in a folder that gives new files one, stays without",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kSaver, 0755);
         set_attribute(kPrivate, kDefaultAccessList,
                       acl_bytes({{0x01, 7, kNoId}, {0x02, 6, kShutOut}, {0x04, 5, kNoId},
                                  {0x10, 7, kNoId}, {0x20, 5, kNoId}}));
         const fs::path doc = kPrivate / "notes.csv";
         make_file(doc, "ancien", kSaver, kSaver, 0640);
         ::removexattr(doc.c_str(), std::string(kAccessList).c_str());
         const std::string answer = save(open_document(doc), "nouveau");
         const bool none = attribute(doc, kAccessList) == "none";
         return answer + "\nlist=" + (none ? "none" : "inherited") +
                " " + owner_and_mode(doc) + "\nshut out reads: " + read_as(kShutOut, doc);
       },
       "200\nlist=none 4101:4101 0640\nshut out reads: Permission denied"},
      {"a link put in the document's place after it was opened leaves the private file it points "
       "to untouched and unread",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kSaver, 0700);
         make_file(kPrivate / "secret.txt", "secret", kSaver, kSaver, 0600);
         make_file(shared_doc, "commun", kColleague, kTeam, 0660);
         const std::string token = open_document(shared_doc);
         as_user(kColleague, [&] {
           fs::remove(shared_doc);
           fs::create_symlink(kPrivate / "secret.txt", shared_doc);
           return "";
         });
         const std::string answer = save(token, "\u00e9cras\u00e9");
         return answer + "\nlire: " + ask("lire", token, "") +
                "\nsecret=" + read_text(kPrivate / "secret.txt") +
                "\nstill a link: " + (fs::is_symlink(shared_doc) ? "yes" : "no") +
                "\nbeside: " + names_in(kShared);
       },
       refusal("c'est un lien symbolique, pas un fichier ordinaire") +
           "\nlire: 404 {\"detail\":\"Fichier illisible : c'est un lien symbolique, pas un "
           "fichier ordinaire\"}\nsecret=secret\nstill a link: yes\nbeside: budget.csv"},
      {"a link put in place of the document's folder after it was opened, to a private folder "
       "holding a file of the same name: the save and a read are refused, and the private file "
       "is neither written nor handed to the page",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kSaver, 0700);
         make_file(kPrivate / "budget.csv", "\u00e0 moi", kSaver, kSaver, 0600);
         const fs::path team = kShared / "equipe";
         make_folder(team, kColleague, kTeam, 0770);
         make_file(team / "budget.csv", "commun", kColleague, kTeam, 0660);
         const std::string token = open_document(team / "budget.csv");
         as_user(kColleague, [&] {
           fs::rename(team, kShared / "equipe-avant");
           fs::create_symlink(kPrivate, team);
           return "";
         });
         const std::string answer = save(token, "\u00e9cras\u00e9");
         const std::string read = ask("lire", token, "");
         return answer + "\nlire: " + read + "\nprivate=" + read_text(kPrivate / "budget.csv") +
                "\ndocument=" + read_text(kShared / "equipe-avant" / "budget.csv") +
                "\nbeside: " + names_in(kPrivate);
       },
       refusal("un dossier de son chemin est un lien symbolique") +
           "\nlire: 404 {\"detail\":\"Fichier illisible : un dossier de son chemin est un lien "
           "symbolique\"}\nprivate=\u00e0 moi\ndocument=commun\nbeside: budget.csv"},
      {"a named pipe put in the document's place is refused at once", "4m",
       [=] {
         make_file(shared_doc, "commun", kColleague, kTeam, 0660);
         const std::string token = open_document(shared_doc);
         as_user(kColleague, [&] {
           fs::remove(shared_doc);
           const bool made = ::mkfifo(shared_doc.c_str(), 0) == 0 &&
                             ::chown(shared_doc.c_str(), kColleague, kTeam) == 0 &&
                             ::chmod(shared_doc.c_str(), 0660) == 0;
           return made ? "" : std::strerror(errno);
         });
         const std::string answer = save(token, "nouveau");
         return answer + "\nstill a pipe: " + (fs::is_fifo(shared_doc) ? "yes" : "no") +
                "\nbeside: " + names_in(kShared);
       },
       refusal("c'est un tube nomm\u00e9, pas un fichier ordinaire") +
           "\nstill a pipe: yes\nbeside: budget.csv"},
      {"another user's group-writable document in a sticky shared folder is saved three times, "
       "in place, with nothing left beside it",
       "4m",
       [=] {
         make_file(shared_doc, "v0", kColleague, kTeam, 0660);
         const std::string token = open_document(shared_doc);
         std::string answers;
         for (const char* text : {"v1", "v2", "v3"}) answers += save(token, text) + " ";
         return answers + "\ntext=" + read_text(shared_doc) + " " + owner_and_mode(shared_doc) +
                "\nbeside: " + names_in(kShared);
       },
       "200 200 200 \ntext=v3 4102:4200 0660\nbeside: budget.csv"},
      {"another user's group-writable document in a folder the saver may write, not sticky, keeps "
       "its owner, group and mode: its owner can still read it and the saver's own group cannot",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kTeam, 0770);
         const fs::path doc = kPrivate / "commun.csv";
         make_file(doc, "ancien", kColleague, kTeam, 0660);
         const std::string answer = save(open_document(doc), "nouveau");
         return answer + "\n" + read_text(doc) + " " + owner_and_mode(doc) +
                "\nowner reads: " + read_as(kColleague, doc) + "\nbeside: " + names_in(kPrivate);
       },
       "200\nnouveau 4102:4200 0660\nowner reads: nouveau\nbeside: commun.csv"},
      {"the same on a disk too full for the new bytes beside the old ones: nothing is left beside "
       "the document, which keeps its old bytes",
       "1m",
       [=] {
         const std::string old_bytes(200 * 1024, 'o');
         make_file(shared_doc, old_bytes, kColleague, kTeam, 0660);
         const std::string answer = save(open_document(shared_doc), std::string(600 * 1024, 'n'));
         const bool kept = read_text(shared_doc) == old_bytes;
         return answer + "\nold bytes kept: " + (kept ? "yes" : "no") +
                "\nbeside: " + names_in(kShared);
       },
       refusal("No space left on device") + "\nold bytes kept: yes\nbeside: budget.csv"},
      {"a file system that keeps no permission bits still saves, and the document is then the "
       "owner's alone",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kSaver, 0755);
         std::string out;
         for (const int code : {ENOSYS, EOPNOTSUPP, EPERM}) {
           const fs::path doc = kPrivate / ("cle-" + std::to_string(code) + ".csv");
           make_file(doc, "ancien", kSaver, kSaver, 0644);
           out += as_user(kSaver, [&] {
             const auto status = qora::files::write_atomically(doc, "nouveau", NoModes(code));
             return status.ok() ? read_text(doc) + " " + owner_and_mode(doc) : status.error_text();
           }) + "\n";
         }
         return out + "beside: " + names_in(kPrivate);
       },
       "nouveau 4101:4101 0600\nnouveau 4101:4101 0600\nnouveau 4101:4101 0600\n"
       "beside: cle-1.csv cle-38.csv cle-95.csv"},
      {"documents the user may not write are refused and stay as they are: made read-only by "
       "their owner, another user's, and one whose access list gives the user reading only",
       "4m",
       [=] {
         make_folder(kPrivate, kSaver, kSaver, 0755);
         const fs::path read_only = kPrivate / "lecture-seule.csv";
         const fs::path others = kPrivate / "du-collegue.csv";
         const fs::path listed = kPrivate / "liste.csv";
         make_file(read_only, "ancien", kSaver, kSaver, 0444);
         make_file(others, "ancien", kColleague, kColleague, 0644);
         // The group's bits (the mask) allow writing; the entry naming the saver does not.
         make_file(listed, "ancien", kColleague, kTeam, 0664);
         set_attribute(listed, kAccessList,
                       acl_bytes({{0x01, 6, kNoId}, {0x02, 4, kSaver}, {0x04, 6, kNoId},
                                  {0x10, 6, kNoId}, {0x20, 4, kNoId}}));
         std::string out;
         for (const fs::path& doc : {read_only, others, listed}) {
           const std::string answer = save(open_document(doc), "nouveau");
           out += answer + " -> " + read_text(doc) + " " + owner_and_mode(doc) + "\n";
         }
         return out + "beside: " + names_in(kPrivate);
       },
       refusal("Permission denied") + " -> ancien 4101:4101 0444\n" + refusal("Permission denied") +
           " -> ancien 4102:4102 0644\n" + refusal("Permission denied") +
           " -> ancien 4102:4200 0664\nbeside: du-collegue.csv lecture-seule.csv liste.csv"},
  };
}

}  // namespace

TEST(HostileSaves, NeitherWidenAccessNorWriteWhereTheyShouldNot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "playing several users of one machine needs root (setresuid), run as uid "
                 << ::geteuid();
  }
  for (const auto& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const auto answer = qora::testing::run_bounded([&]() -> std::string {
      if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
      const std::string options = std::string("mode=0755,size=") + c.disk_size;
      if (::mount("tmpfs", kDisk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("refused: tmpfs over /tmp: ") + std::strerror(errno);
      }
      make_folder(kShared, 0, kTeam, 01770);
      make_folder(kRegistry.parent_path(), kSaver, kSaver, 0700);
      return c.play();
    }, std::chrono::seconds(60));
    ASSERT_TRUE(answer.answered) << answer.failure;
    if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
    EXPECT_EQ(answer.text, c.expected);
  }
}
