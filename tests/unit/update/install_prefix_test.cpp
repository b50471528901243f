#include "update/install_prefix.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "support/bounded_child.hpp"
#include "support/private_mounts.hpp"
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

// Unpacks `package` beside the release in `prefix` and puts it in place, as the updater does.
Status install(const std::string& package, const fs::path& prefix, const Renames& renames) {
  auto staging = make_staging_folder(prefix);
  if (!staging) return staging.error();
  Status installed = extract_package(package, *staging);
  if (installed) installed = put_in_place(*staging, prefix, renames);
  fs::remove_all(*staging);
  return installed;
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
  bool rename(const fs::path& from, const fs::path& to) const override {
    if (to == target_) return failed();
    return Renames::rename(from, to);
  }
  bool exchange(const fs::path& a, const fs::path& b) const override {
    if (b == target_) return failed();
    return Renames::exchange(a, b);
  }

 private:
  static bool failed() {
    errno = EIO;
    return false;
  }
  fs::path target_;
};

TEST(InstallPrefix, PutsTheNewReleaseInPlaceAndTouchesNothingElse) {
  TempFolder prefix;
  install_old_release(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  ASSERT_TRUE(extract_package(testing::make_tgz(testing::release_entries("new")), *staging).ok());
  ASSERT_TRUE(put_in_place(*staging, prefix.path()).ok());

  const std::map<std::string, std::string> expected{
      {"bin", "folder"},
      {"bin/other-tool", "another program"},
      {"bin/qora-vantrel", testing::program_bytes("new")},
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
      {"share/qora-vantrel/standalone/pages/home.html", "<p>new</p>"},
  };
  EXPECT_EQ(testing::snapshot(prefix.path()), expected);
}

TEST(InstallPrefix, APackageWithoutTheProgramChangesNothing) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = testing::snapshot(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  write_text(*staging / "share/qora-vantrel/x", "x");
  EXPECT_EQ(put_in_place(*staging, prefix.path()).error_text(), kNoProgram);
  std::filesystem::remove_all(*staging);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

// A change of a release's program, with the text of the refusal.
struct ProgramCase {
  std::string name;
  std::string bytes;
  unsigned mode;
  std::string_view error;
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
  };
  for (const auto& c : programs) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    const auto before = testing::snapshot(prefix.path());
    auto entries = testing::release_entries("new");
    entries[1].content = c.bytes;
    entries[1].mode = c.mode;
    EXPECT_EQ(install(testing::make_tgz(entries), prefix.path(), Renames{}).error_text(), c.error);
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
  };
  const std::vector<Failure> failures{
      {"a folder stands where the desktop entry goes",
       [&](const fs::path& prefix) {
         fs::remove(prefix / entry);
         write_text(prefix / entry / "inside", "x");
       },
       {}, "/" + entry.string() + " (un dossier occupe sa place)"},
      {"the program cannot be renamed", {}, program, "/bin/qora-vantrel (Input/output error)"},
      {"an icon cannot be renamed", {}, icon, "/" + icon.string() + " (Input/output error)"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    TempFolder prefix;
    install_old_release(prefix.path());
    if (c.arrange) c.arrange(prefix.path());
    const auto before = testing::snapshot(prefix.path());
    const FailingAt renames(c.failing.empty() ? fs::path() : prefix / c.failing);
    EXPECT_EQ(install(package, prefix.path(), renames).error_text(),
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
