#include "update/install_prefix.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "support/bounded_child.hpp"
#include "support/private_mounts.hpp"
#include "support/without_permission_override.hpp"
#include "lib/config.hpp"
#include "update/package_archive.hpp"
#include "update_test_support.hpp"

namespace qora::update {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

namespace fs = std::filesystem;

// An installed release, with files of other programs beside it.
void install_old_release(const fs::path& prefix) {
  write_text(prefix / "bin/qora-vantrel", "old program");
  write_text(prefix / "share/qora-vantrel/standalone/pages/home.html", "old home");
  write_text(prefix / "share/qora-vantrel/standalone/pages/gone.html", "only in the old release");
  write_text(prefix / "share/applications/org.qora.vantrel.desktop.desktop", "old entry");
  write_text(prefix / "share/icons/hicolor/32x32/apps/qora-vantrel.png", "old icon");
  write_text(prefix / "bin/other-tool", "another program");
  write_text(prefix / "share/applications/other.desktop", "another entry");
}

// Unpacks `package` beside the release in `prefix` and puts it in place, as the updater does
// for an offer of `version`.
Status install(const std::string& package, const fs::path& prefix, const Renames& renames,
               std::string_view version = QORA_STUB_VERSION) {
  auto staging = make_staging_folder(prefix);
  if (!staging) return staging.error();
  Status installed = extract_package(package, *staging);
  if (installed) installed = put_in_place(*staging, prefix, version, renames);
  if (!has_journal(*staging)) remove_staging_folder(*staging);
  return installed;
}

// A release that brings no offline pages, as one built from this repository, and a resource
// file of its own.
std::vector<testing::Entry> without_offline_pages(std::vector<testing::Entry> entries) {
  std::erase_if(entries, [](const testing::Entry& entry) {
    return entry.path.starts_with("share/qora-vantrel/standalone/");
  });
  entries.push_back({"share/qora-vantrel/release.txt", "new"});
  return entries;
}

// Every file, folder and link under `root`, as `testing::snapshot` shows them, with the
// permissions of each.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const fs::path& root) {
  Tree tree;
  for (auto [name, content] : testing::snapshot(root)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o",
                  static_cast<unsigned>(fs::symlink_status(root / name).permissions()));
    tree[name] = std::string(mode) + " " + content;
  }
  return tree;
}

// The same without the unpacking folders of installs.
Tree release_files(const fs::path& prefix) {
  auto files = tree_of(prefix);
  std::erase_if(files, [](const auto& entry) {
    return entry.first.starts_with(".qora-vantrel-update-");
  });
  return files;
}

// Offline pages copied from a read-only medium keep the mode 0555 of their folders.
constexpr auto kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

void make_pages_read_only(const fs::path& prefix) {
  const fs::path pages = prefix / "share/qora-vantrel/standalone";
  for (const fs::path& folder : {pages / "pages", pages}) fs::permissions(folder, kReadOnlyFolder);
}

// Gives every folder under `root` back to its owner's writing, so that a test's folder can go.
void make_removable_again(const fs::path& root) {
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    if (entry.is_directory() && !entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

// What `work` answers when run as the owner of the test's files without root's right to ignore
// their permissions (so that a read-only folder is one for it too), or why it did not answer.
std::string as_plain_owner(const std::function<std::string()>& work) {
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::give_up_permission_override()) return "refused: " + *refused;
    return work();
  });
  return answer.answered ? answer.text : "no answer (" + answer.failure + ")";
}

// Runs `work` as the owner of `prefix` for whom `locked`, a folder in it, is readable but not
// writable. Root may write wherever permissions forbid it, but not on a read-only mount: as root,
// `work` runs in a child process whose mount namespace of its own holds `locked` read-only. (An
// unprivileged identity would not do: the build tree may lie in a folder only root may enter.)
Status as_owner_without(const fs::path& locked, const std::function<Status()>& work) {
  if (::geteuid() != 0) {
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
    Status done = work();
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    return done;
  }
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
    if (::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("refused: read-only mount: ") + std::strerror(errno);
    }
    const Status done = work();
    return done ? "done" : "failed: " + done.error_text();
  });
  if (!answer.answered) throw std::runtime_error(answer.failure);
  if (answer.text == "done") return success();
  if (answer.text.starts_with("failed: ")) return error(answer.text.substr(8));
  throw std::runtime_error(answer.text);
}

// Renames that fail for one target, as a full disk or a vanished folder would make them.
class FailingAt : public Renames {
 public:
  explicit FailingAt(fs::path target) : target_(std::move(target)) {}
  bool rename(const Place& from, const Place& to) const override {
    if (to.path == target_) return failed();
    return Renames::rename(from, to);
  }
  bool exchange(const Place& a, const Place& b) const override {
    if (b.path == target_) return failed();
    return Renames::exchange(a, b);
  }

 private:
  static bool failed() {
    errno = EIO;
    return false;
  }
  fs::path target_;
};

// The offline pages are the user's: a release that brings none keeps them, one that brings its
// own replaces them.
TEST(InstallPrefix, PutsTheNewReleaseInPlaceAndTouchesNothingElse) {
  const std::map<std::string, std::string> common{
      {"bin", "folder"},
      {"bin/other-tool", "another program"},
      {"bin/qora-vantrel", testing::file_view(testing::program_bytes("new"))},
      {"share", "folder"},
      {"share/applications", "folder"},
      {"share/applications/org.qora.vantrel.desktop.desktop", "[Desktop Entry]\n#new"},
      {"share/applications/other.desktop", "another entry"},
      {"share/icons", "folder"},
      {"share/icons/hicolor", "folder"},
      {"share/icons/hicolor/32x32", "folder"},
      {"share/icons/hicolor/32x32/apps", "folder"},
      {"share/icons/hicolor/32x32/apps/qora-vantrel.png", "png new"},
      {"share/qora-vantrel", "folder"},
      {"share/qora-vantrel/standalone", "folder"},
      {"share/qora-vantrel/standalone/pages", "folder"},
  };
  struct Case {
    std::string name;
    std::vector<testing::Entry> release;
    std::map<std::string, std::string> resources;
  };
  const std::vector<Case> cases{
      {"a release with offline pages replaces them",
       testing::release_entries("new"),
       {{"share/qora-vantrel/standalone/pages/home.html", "<p>new</p>"}}},
      {"a release without offline pages keeps the installed ones",
       without_offline_pages(testing::release_entries("new")),
       {{"share/qora-vantrel/release.txt", "new"},
        {"share/qora-vantrel/standalone/pages/home.html", "old home"},
        {"share/qora-vantrel/standalone/pages/gone.html", "only in the old release"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    auto staging = make_staging_folder(prefix.path());
    ASSERT_TRUE(staging.ok());
    ASSERT_TRUE(extract_package(testing::make_tgz(c.release), *staging).ok());
    ASSERT_TRUE(put_in_place(*staging, prefix.path(), QORA_STUB_VERSION).ok());
    auto expected = common;
    expected.insert(c.resources.begin(), c.resources.end());
    EXPECT_EQ(testing::snapshot(prefix.path()), expected);
  }
}

TEST(InstallPrefix, APackageWithoutTheProgramChangesNothing) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = testing::snapshot(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  write_text(*staging / "share/qora-vantrel/x", "x");
  EXPECT_EQ(put_in_place(*staging, prefix.path(), QORA_STUB_VERSION).error_text(), kNoProgram);
  std::filesystem::remove_all(*staging);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

// A change of a release's program, with the text of the refusal.
struct ProgramCase {
  std::string name;
  std::string bytes;
  unsigned mode;
  std::string_view error;
  std::string offered = QORA_STUB_VERSION;
};

std::string with_byte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Whatever goes wrong while a release is put in place, the installed release stays whole: the
// old one exactly as it was, the message "L'application actuelle reste en place." true.
TEST(InstallPrefix, AnInstallThatCannotCompleteLeavesThePrefixByteForByte) {
  const std::string elf = testing::program_bytes("new");
  const char other_class = elf[4] == 2 ? 1 : 2;  // ELFCLASS32 / ELFCLASS64
  const char other_order = elf[5] == 1 ? 2 : 1;  // ELFDATA2LSB / ELFDATA2MSB
  const std::string other_version = std::string(kProgramOfOtherVersion) + "0.4.0";
  const std::vector<ProgramCase> programs{
      {"program readable only", elf, 0644, kProgramNotExecutable},
      {"program without any permission", elf, 0000, kProgramNotExecutable},
      {"empty program", "", 0755, kProgramEmpty},
      {"shell script", "#!/bin/sh\nexec /bin/true\n", 0755, kProgramForOtherMachine},
      {"ELF header cut short", elf.substr(0, 12), 0755, kProgramForOtherMachine},
      {"ELF of the other class", with_byte(elf, 4, other_class), 0755, kProgramForOtherMachine},
      {"ELF of the other byte order", with_byte(elf, 5, other_order), 0755, kProgramForOtherMachine},
      {"ELF of another processor", with_byte(with_byte(elf, 18, 0x16), 19, 0), 0755,
       kProgramForOtherMachine},  // EM_S390
      {"ELF object file", with_byte(with_byte(elf, 16, 1), 17, 0), 0755, kProgramForOtherMachine},
      // An ELF header of this machine, and yet no program that starts here.
      {"program cut after 4 KiB", elf.substr(0, 4096), 0755, kProgramDoesNotStart},
      {"shared library", read_text(QORA_RELEASE_LIBRARY_STUB), 0755, kProgramDoesNotStart},
      {"program whose interpreter does not exist", testing::program_without_interpreter(), 0755,
       kProgramDoesNotStart},
      // It would be offered again after every restart.
      {"program of another version", elf, 0755, other_version, "0.4.0"},
  };
  for (const auto& c : programs) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    const auto before = testing::snapshot(prefix.path());
    auto entries = testing::release_entries("new");
    entries[1].content = c.bytes;
    entries[1].mode = c.mode;
    EXPECT_EQ(install(testing::make_tgz(entries), prefix.path(), Renames{}, c.offered).error_text(),
              c.error);
    EXPECT_EQ(testing::snapshot(prefix.path()), before);
  }

  const std::string package = testing::make_tgz(testing::release_entries("new"));
  const fs::path entry = "share/applications/org.qora.vantrel.desktop.desktop";
  const fs::path icon = "share/icons/hicolor/32x32/apps/qora-vantrel.png";
  const fs::path program = "bin/qora-vantrel";
  {
    SCOPED_TRACE("the desktop entries' folder is not writable");
    TempFolder prefix;
    install_old_release(prefix.path());
    const auto before = testing::snapshot(prefix.path());
    const fs::path locked = prefix / "share/applications";
    EXPECT_EQ(as_owner_without(locked, [&] { return install(package, prefix.path(), Renames{}); })
                  .error_text(),
              std::string(kNotInstallable) + locked.string() + ")");
    EXPECT_EQ(testing::snapshot(prefix.path()), before);
  }
  struct Failure {
    std::string name;
    std::function<void(const fs::path& prefix)> arrange;
    fs::path failing;  // the place whose rename fails
    std::string error;  // after the prefix
    std::string package_installed;
  };
  const std::string without_pages =
      testing::make_tgz(without_offline_pages(testing::release_entries("new")));
  const std::vector<Failure> failures{
      {"a folder stands where the desktop entry goes",
       [&](const fs::path& prefix) {
         fs::remove(prefix / entry);
         write_text(prefix / entry / "inside", "x");
       },
       {}, "/" + entry.string() + " (un dossier occupe sa place)"},
      {"the desktop entries' folder is a link",
       [&](const fs::path& prefix) {
         fs::create_directories(prefix / "autres");
         fs::rename(prefix / entry.parent_path(), prefix / "autres/applications");
         fs::create_directory_symlink("../autres/applications", prefix / entry.parent_path());
       },
       {}, "/" + entry.string() + " (un lien symbolique est sur le chemin)"},
      {"the program cannot be renamed", {}, program, "/bin/qora-vantrel (Input/output error)"},
      {"an icon cannot be renamed", {}, icon, "/" + icon.string() + " (Input/output error)"},
      {"the offline pages went over to the new release, then the program cannot be renamed", {},
       program, "/bin/qora-vantrel (Input/output error)", without_pages},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    if (c.arrange) c.arrange(prefix.path());
    const auto before = testing::snapshot(prefix.path());
    const FailingAt renames(c.failing.empty() ? fs::path() : prefix / c.failing);
    EXPECT_EQ(install(c.package_installed.empty() ? package : c.package_installed, prefix.path(),
                      renames)
                  .error_text(),
              std::string("remplacement impossible : ") + prefix.path().string() + c.error);
    EXPECT_EQ(testing::snapshot(prefix.path()), before);
  }
}

TEST(InstallPrefix, LeftoversOfAnInterruptedInstallAreRemovedNextTime) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = testing::snapshot(prefix.path());
  auto first = make_staging_folder(prefix.path());
  ASSERT_TRUE(first.ok());
  write_text(*first / "bin/qora-vantrel", "half");
  auto second = make_staging_folder(prefix.path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(std::filesystem::exists(*first));
  std::filesystem::remove_all(*second);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

// The removal of leftovers, at start, never takes the folder an install is using, whichever
// process runs that install.
TEST(InstallPrefix, LeftoversStayWhileAnInstallRuns) {
  TempFolder prefix;
  install_old_release(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  {
    const InstallLock installing(prefix.path(), true);
    ASSERT_TRUE(installing.held());
    remove_install_leftovers(prefix.path());
    EXPECT_TRUE(fs::exists(*staging));
  }
  remove_install_leftovers(prefix.path());
  EXPECT_FALSE(fs::exists(*staging));
}

// The next start settles an install cut short before the release's files are used, and removes
// its folder soon after: the prefix holds `expected` at both moments. It runs as the owner of
// the prefix, for whom read-only folders are read-only.
void expect_next_start_leaves(const fs::path& prefix, const Tree& expected) {
  const std::string seen = as_plain_owner([&] {
    settle_interrupted_installs(prefix);
    const Tree settled = release_files(prefix);
    remove_install_leftovers(prefix);
    return nlohmann::json{{"settled", settled}, {"cleared", tree_of(prefix)}}.dump();
  });
  ASSERT_TRUE(seen.starts_with("{")) << seen;
  const auto next = nlohmann::json::parse(seen);
  EXPECT_EQ(next["settled"].get<Tree>(), expected);
  EXPECT_EQ(next["cleared"].get<Tree>(), expected);
}

// Renames that end the process, as a kill or a power cut would, once `made` of them are done:
// right after the last of them (before the first one for 0) or, `at_next`, as the next one is
// about to be made, once what an install does between two renames is done.
class EndingAfter : public Renames {
 public:
  EndingAfter(int made, bool at_next) : allowed_(made), at_next_(at_next) {
    if (!at_next_) end_if_due();
  }
  bool rename(const Place& from, const Place& to) const override {
    return end_around([&] { return Renames::rename(from, to); });
  }
  bool exchange(const Place& a, const Place& b) const override {
    return end_around([&] { return Renames::exchange(a, b); });
  }

 private:
  bool end_around(const std::function<bool()>& rename) const {
    if (at_next_) end_if_due();
    const bool done = rename();
    ++made_;
    if (!at_next_) end_if_due();
    return done;
  }
  void end_if_due() const {
    if (made_ == allowed_) ::_exit(0);
  }
  int allowed_;
  bool at_next_;
  mutable int made_ = 0;
};

// The prefix's disk attached again under another device number, as a reboot may do (loop and
// device-mapper devices, USB disks, btrfs and network file systems get theirs when attached):
// the journals of the installs cut short name the device they were written on.
void attach_under_another_device(const fs::path& prefix) {
  for (const auto& entry : fs::directory_iterator(prefix)) {
    const fs::path journal = entry.path() / std::string(kJournalName);
    if (!entry.path().filename().string().starts_with(".qora-vantrel-update-") ||
        !fs::exists(journal)) {
      continue;
    }
    auto recorded = nlohmann::json::parse(read_text(journal));
    for (auto& move : recorded["deplacements"]) {
      move["appareil"] = move["appareil"].get<std::uint64_t>() + 1;
    }
    write_text(journal, recorded.dump());
  }
}

// Whatever moment ends the process during the moves, the next start leaves the prefix holding
// one release whole: the old one until the program was moved, the new one from then on, whatever
// device number the prefix's disk has by then, and read-only offline pages read-only again. The
// interrupted install's folder, which holds the old resources meanwhile, goes only after that.
TEST(InstallPrefix, AnInstallCutShortIsFinishedOrUndoneAtTheNextStart) {
  struct Release {
    std::string name;
    std::string package;
    int moves;
    bool brings_pages;
    std::function<void(const fs::path& prefix)> arrange;
  };
  const std::string with_pages = testing::make_tgz(testing::release_entries("new"));
  const std::string without_pages =
      testing::make_tgz(without_offline_pages(testing::release_entries("new")));
  const std::vector<Release> releases{
      {"with offline pages", with_pages, 4, true},
      {"without offline pages (they go over first)", without_pages, 5, false},
      {"without offline pages, the installed ones read-only", without_pages, 5, false,
       make_pages_read_only},
  };
  const auto installed_old_release = [](const Release& release, const TempFolder& prefix) {
    install_old_release(prefix.path());
    if (release.arrange) release.arrange(prefix.path());
  };
  for (const auto& release : releases) {
    TempFolder whole;
    installed_old_release(release, whole);
    const auto old = release_files(whole.path());
    ASSERT_EQ(as_plain_owner([&] {
                const Status done = install(release.package, whole.path(), Renames{});
                return done ? "installed" : done.error_text();
              }),
              "installed")
        << release.name;
    const auto installed = release_files(whole.path());
    make_removable_again(whole.path());
    if (!release.brings_pages) {
      // The installed offline pages went over as they were, read-only folders read-only.
      const auto pages = [](Tree tree) {
        std::erase_if(tree, [](const auto& entry) {
          return !entry.first.starts_with("share/qora-vantrel/standalone");
        });
        return tree;
      };
      EXPECT_EQ(pages(installed), pages(old)) << release.name;
    }
    for (int made = 0; made <= release.moves; ++made) {
      for (const bool at_next : {false, true}) {
        if (at_next && made == release.moves) continue;
        for (const bool rebooted : {false, true}) {
          SCOPED_TRACE(release.name + ", ended " + (at_next ? "at the rename after " : "after ") +
                       std::to_string(made) + " renames" +
                       (rebooted ? ", disk back under another device number" : ""));
          TempFolder prefix;
          installed_old_release(release, prefix);
          const auto before = release_files(prefix.path());
          const std::string cut = as_plain_owner([&] {
            const EndingAfter renames(made, at_next);
            return install(release.package, prefix.path(), renames).error_text();
          });
          ASSERT_TRUE(cut.starts_with("no answer (ended without an answer)")) << cut;
          if (rebooted) attach_under_another_device(prefix.path());
          expect_next_start_leaves(prefix.path(), made < release.moves ? before : installed);
          make_removable_again(prefix.path());
        }
      }
    }
  }
}

// A move fails and putting back what the earlier ones replaced fails too: the prefix holds parts
// of both releases. The unpacking folder keeps the old ones and the journal, and the next start
// puts the old release back.
TEST(InstallPrefix, AnInstallThatCannotBeUndoneIsUndoneAtTheNextStart) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = tree_of(prefix.path());
  const std::string package = testing::make_tgz(testing::release_entries("new"));
  EXPECT_EQ(install(package, prefix.path(), testing::FailingTwice{}).error_text(),
            "remplacement impossible : " + prefix.path().string() +
                "/bin/qora-vantrel (Input/output error)");
  EXPECT_TRUE(install_needs_repair(prefix.path()));
  EXPECT_EQ(read_text(prefix / "share/qora-vantrel/standalone/pages/home.html"), "<p>new</p>");
  expect_next_start_leaves(prefix.path(), before);
  EXPECT_FALSE(install_needs_repair(prefix.path()));
}

// A journal that cannot be read cannot tell what the files in its folder are: the folder stays,
// and no release is installed over a prefix that may be half of one.
TEST(InstallPrefix, NothingIsInstalledOverAnInstallThatCannotBeSettled) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const fs::path interrupted = prefix / ".qora-vantrel-update-AbC123";
  write_text(interrupted / std::string(kJournalName), "{\"deplacements\":");
  write_text(interrupted / "share/qora-vantrel/standalone/pages/home.html", "old home");
  const auto before = testing::snapshot(prefix.path());
  remove_install_leftovers(prefix.path());
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
  EXPECT_EQ(install(testing::make_tgz(testing::release_entries("new")), prefix.path(), Renames{})
                .error_text(),
            kEarlierInstallUnsettled);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

// Offline pages copied from a read-only medium keep their folders' mode 0555, whose entries even
// their owner cannot remove. Once a release replaced them, nothing of them stays behind; a link
// among them is removed, never followed.
TEST(InstallPrefix, ReadOnlyFoldersOfTheReplacedReleaseDoNotStayBehind) {
  TempFolder prefix;
  install_old_release(prefix.path());
  TempFolder outside;
  write_text(outside / "kept/page.html", "not the updater's");
  const fs::path pages = prefix / "share/qora-vantrel/standalone/pages";
  write_text(pages / "copied/page.html", "copied");
  fs::create_directory_symlink(outside / "kept", pages / "copied/link");
  const fs::path leftover = prefix / ".qora-vantrel-update-AbC123";
  write_text(leftover / "share/qora-vantrel/standalone/page.html", "left by an install cut short");
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& folder : {pages / "copied", pages, pages.parent_path(), outside / "kept",
                                 leftover / "share/qora-vantrel/standalone", leftover / "share"}) {
    fs::permissions(folder, read_only);
  }
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::give_up_permission_override()) return "refused: " + *refused;
    remove_install_leftovers(prefix.path());
    const Status done =
        install(testing::make_tgz(testing::release_entries("new")), prefix.path(), Renames{});
    return done ? "installed" : done.error_text();
  });
  ASSERT_TRUE(answer.answered) << answer.failure;
  if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
  EXPECT_EQ(answer.text, "installed");
  for (const auto& entry : fs::directory_iterator(prefix.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".qora-vantrel-update-"))
        << entry.path();
  }
  EXPECT_EQ(read_text(outside / "kept/page.html"), "not the updater's");
  EXPECT_EQ(fs::status(outside / "kept").permissions(), read_only);
  fs::permissions(outside / "kept", fs::perms::owner_all, fs::perm_options::add);
}

// Offline pages kept on another disk, or bind-mounted into the resource folder, are the user's
// files beyond the prefix: an install never moves a mount into its unpacking folder (it names the
// mount and moves nothing), and the removal of unpacking folders never enters one, at any start.
TEST(InstallPrefix, AMountInsideWhatAnInstallMovesIsNeitherMovedNorEmptied) {
  const std::string with_pages = testing::make_tgz(testing::release_entries("new"));
  const std::string without_pages =
      testing::make_tgz(without_offline_pages(testing::release_entries("new")));
  const std::string mounted_here = " (un autre syst\u00e8me de fichiers y est mont\u00e9)";
  struct Case {
    std::string name;
    fs::path mounted;      // where, in the prefix, the user's folder (or file) is bind-mounted
    std::string package;   // the release installed over it; none for two starts
    std::string refusal;   // after the prefix
  };
  const std::vector<Case> cases{
      {"the installed pages, replaced by a release's own", "share/qora-vantrel/standalone",
       with_pages, "/share/qora-vantrel/standalone" + mounted_here},
      {"a folder of the installed pages, replaced by a release's own",
       "share/qora-vantrel/standalone/pages", with_pages,
       "/share/qora-vantrel/standalone/pages" + mounted_here},
      {"the installed pages, going over to a release without pages",
       "share/qora-vantrel/standalone", without_pages,
       "/share/qora-vantrel/standalone" + mounted_here},
      {"a folder of the installed pages, going over to a release without pages",
       "share/qora-vantrel/standalone/pages", without_pages,
       "/share/qora-vantrel/standalone/pages" + mounted_here},
      {"another folder of the resource folder", "share/qora-vantrel/polices", without_pages,
       "/share/qora-vantrel/polices" + mounted_here},
      {"a file over the desktop entry", "share/applications/org.qora.vantrel.desktop.desktop",
       with_pages, "/share/applications/org.qora.vantrel.desktop.desktop" + mounted_here},
      // A rename cannot leave its mount.
      {"the desktop entries' folder", "share/applications", with_pages,
       "/share/applications/org.qora.vantrel.desktop.desktop (autre syst\u00e8me de fichiers)"},
      {"the pages in an unpacking folder an install left",
       ".qora-vantrel-update-AbC123/share/qora-vantrel/standalone/pages", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    write_text(prefix / "share/qora-vantrel/polices/police.css", "old fonts");
    TempFolder user;
    const bool file = c.mounted.filename() == "org.qora.vantrel.desktop.desktop";
    const fs::path users = file ? user / "entry.desktop" : user / "pages";
    if (file) {
      write_text(users, "[Desktop Entry]\n#the user's");
    } else {
      write_text(users / "home.html", "the user's home");
      write_text(users / "sub/page.html", "the user's page");
    }
    const fs::path place = prefix / c.mounted.string();
    if (!file) fs::create_directories(place);
    if (c.package.empty()) write_text(place.parent_path() / "left.html", "left by the install");
    const auto answer = qora::testing::run_bounded([&]() -> std::string {
      if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
      if (::mount(users.c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string("refused: bind mount: ") + std::strerror(errno);
      }
      const auto before = release_files(prefix.path());
      const auto users_before = testing::snapshot(user.path());
      std::string answer;
      bool put_back_kept = true;
      if (c.package.empty()) {
        remove_install_leftovers(prefix.path());
        // The user puts a file back; the next start's removal leaves it too.
        write_text(users / "back.html", "put back");
        remove_install_leftovers(prefix.path());
        put_back_kept = fs::exists(users / "back.html");
        fs::remove(users / "back.html");
      } else {
        const Status done = install(c.package, prefix.path(), Renames{});
        answer = done ? "installed" : done.error_text();
      }
      const bool users_kept = put_back_kept && testing::snapshot(user.path()) == users_before;
      const bool prefix_kept = release_files(prefix.path()) == before;
      return answer + "\nthe user's files " + (users_kept ? "kept" : "changed") + "\n" +
             (prefix_kept ? "prefix as before" : "prefix changed");
    });
    ASSERT_TRUE(answer.answered) << answer.failure;
    if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
    const std::string refusal =
        c.refusal.empty() ? "" : "remplacement impossible : " + prefix.path().string() + c.refusal;
    EXPECT_EQ(answer.text, refusal + "\nthe user's files kept\nprefix as before");
  }
}

// The application's own program answers the version option before anything of the application
// starts: here without a display, a bus or a home, in an empty environment.
TEST(ReleaseProgram, TheApplicationsProgramAnswersWithItsVersion) {
  EXPECT_TRUE(check_release_program(QORA_APPLICATION_PROGRAM, lib::kAppVersion).ok());
  EXPECT_EQ(check_release_program(QORA_APPLICATION_PROGRAM, "9.9.9").error_text(),
            std::string(kProgramOfOtherVersion) + "9.9.9");
}

// A program that never ends is given up at the time limit, and killed.
TEST(ReleaseProgram, AProgramThatDoesNotAnswerInTimeIsRefused) {
  TempFolder folder;
  const fs::path program = folder / "qora-vantrel";
  write_text(program, testing::program_bytes(testing::kNeverAnswers));
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const auto started = std::chrono::steady_clock::now();
  const ReleaseProgramLimits limits{.answer_within = std::chrono::milliseconds(300)};
  EXPECT_EQ(check_release_program(program, QORA_STUB_VERSION, limits).error_text(),
            kProgramDoesNotStart);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(InstallPrefix, OnlyAPrefixOfOurOwnIsInstallable) {
  EXPECT_EQ(prefix_of_program("/opt/qora/bin/qora-vantrel"), std::filesystem::path("/opt/qora"));
  EXPECT_EQ(prefix_of_program("/opt/qora/qora-vantrel"), std::nullopt);
  EXPECT_EQ(prefix_of_program("/opt/qora/bin/other"), std::nullopt);

  // Everything in /usr is the package manager's, but the administrator's own /usr/local.
  TempFolder links;
  fs::create_directory_symlink("/usr/lib", links / "system");
  for (const fs::path& system : std::vector<fs::path>{"/", "/usr", "/usr/", "/usr/lib/qora",
                                                      "/usr/share/qora/..", "/usr/local/../lib/qora",
                                                      links / "system/qora"}) {
    EXPECT_EQ(check_installable(system).error_text(), kSystemPackage) << system;
  }
  for (const fs::path& own : std::vector<fs::path>{"/usr/local", "/usr/local/qora",
                                                   "/usr/local/lib/qora", "/opt/qora", "/usrlocal/qora"}) {
    EXPECT_TRUE(check_installable(own).error_text().starts_with(kNotInstallable)) << own;
  }
  TempFolder empty;
  EXPECT_TRUE(check_installable(empty.path()).error_text().starts_with(kNotInstallable));
  TempFolder prefix;
  install_old_release(prefix.path());
  EXPECT_TRUE(check_installable(prefix.path()).ok());
}

}  // namespace
}  // namespace qora::update
