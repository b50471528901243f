#include "update/install_prefix.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "update/one_mount.hpp"
#include "update/package_archive.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;

// The unpacking folder: the prefix, then the six letters and digits mkdtemp puts in place of X.
constexpr std::string_view kStagingPrefix = ".qora-vantrel-update-";
constexpr std::string_view kStagingTemplate = "XXXXXX";
constexpr std::string_view kNoStaging = "dossier de d\u00e9compression impossible \u00e0 cr\u00e9er";
// The offline pages of the local mode, in the resource folder; installed by the user, not by a
// release.
constexpr std::string_view kOfflinePages = "standalone";
// Inside the unpacking folder: second names of the files a release replaces.
constexpr std::string_view kReplacedFolder = ".remplaces";
constexpr std::string_view kLinkOnTheWay = "un lien symbolique est sur le chemin";

bool writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool owned_by_user(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

bool is_staging_name(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  name.remove_prefix(kStagingPrefix.size());
  return name.size() == kStagingTemplate.size() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

// The unpacking folders in `prefix`: real folders only, as a link of that name is no folder of
// ours, and what it leads to stays.
std::vector<fs::path> staging_folders(const fs::path& prefix) {
  std::vector<fs::path> found;
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator(prefix, failed)) {
    if (is_staging_name(entry.path().filename().string()) &&
        fs::is_directory(fs::symlink_status(entry.path(), failed))) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// Settles the install of each unpacking folder of `prefix` and removes the folder; a folder
// whose install cannot be settled stays, for it holds the replaced files. False when one stays.
// Another user's folder, in a prefix others may write, is never this user's to remove.
bool clear_staging_folders(const fs::path& prefix, const Renames& renames = Renames{}) {
  bool all_cleared = true;
  for (const fs::path& staging : staging_folders(prefix)) {
    if (!settle_interrupted_install(staging, prefix, renames)) {
      all_cleared = false;
      continue;
    }
    if (owned_by_user(staging)) remove_staging_folder(staging);
  }
  return all_cleared;
}

// Whether `path` is `folder` or lies in it, component by component.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto inner = path.begin();
  for (const auto& part : folder) {
    if (inner == path.end() || *inner != part) return false;
    ++inner;
  }
  return true;
}

// One piece of the new release and the place it goes. The offline pages of the installed
// release go over into the new resource folder first, when it brings none; the resource folder
// goes whole, in one step; the desktop files each replace their own file; the program goes last,
// as from its rename on the new release is the one that starts.
std::vector<Move> planned_moves(const fs::path& staging, const fs::path& prefix) {
  std::vector<Move> moves;
  std::error_code failed;
  if (fs::is_directory(fs::symlink_status(staging / kResourcePath, failed))) {
    const fs::path pages = fs::path(kResourcePath) / kOfflinePages;
    if (!fs::exists(fs::symlink_status(staging / pages, failed)) &&
        fs::exists(fs::symlink_status(prefix / pages, failed))) {
      moves.push_back({.from = prefix / pages,
                       .to = staging / pages,
                       .folder = fs::is_directory(fs::symlink_status(prefix / pages, failed))});
    }
    moves.push_back(
        {.from = staging / kResourcePath, .to = prefix / kResourcePath, .folder = true});
  }
  for (auto it = fs::recursive_directory_iterator(staging / "share", failed);
       !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
    const fs::path relative = fs::relative(it->path(), staging);
    if (relative == fs::path(kResourcePath)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->is_symlink()) continue;
    if (!is_application_path(relative.generic_string())) continue;
    moves.push_back({.from = it->path(), .to = prefix / relative});
  }
  moves.push_back({.from = staging / kProgramPath, .to = prefix / kProgramPath});
  return moves;
}

// The nearest folder on the way to `path` that exists (`path` itself when it does).
fs::path existing_part(fs::path path) {
  std::error_code failed;
  while (!fs::exists(fs::symlink_status(path, failed)) && path.has_relative_path()) {
    path = path.parent_path();
  }
  return path;
}

// Whether `move` can be made: its folder is a folder this user may write, it stays on the mount
// of the unpacked release, and no folder stands where a file goes. Neither what moves nor what
// it replaces holds a mount: the replaced resource folder goes into the unpacking folder, and
// offline pages kept on another disk or bind-mounted into it would go with it.
Status check_place(const Move& move, const fs::path& staging, const InstallFolders& folders) {
  std::error_code failed;
  // The moves, and their settling after a kill, never follow a link: one on the way to a place
  // (a folder of the prefix replaced by a link) is refused here, before anything moves.
  for (const fs::path& side : {move.from, move.to}) {
    if (!folders.reaches(existing_part(side.parent_path()))) {
      return move_failed(side, errno == ELOOP ? kLinkOnTheWay : std::strerror(errno));
    }
  }
  const fs::path folder = existing_part(move.to.parent_path());
  if (!fs::is_directory(folder, failed)) return move_failed(folder, "ce n\u2019est pas un dossier");
  if (!writable(folder)) return error(std::string(kNotInstallable) + folder.string() + ")");
  const auto mount = mount_of(staging);
  if (!mount || mount_of(folder) != mount) {
    return move_failed(move.to, "autre syst\u00e8me de fichiers");
  }
  for (const fs::path& side : {move.from, move.to}) {
    if (auto alone = check_nothing_mounted(side, *mount); !alone) return alone;
  }
  const auto standing = fs::symlink_status(move.to, failed);
  if (move.folder) {
    // A folder that moves to another folder has its own ".." entry rewritten. One that goes over
    // into the new release is given writing for that when it lacks it, if it is this user's.
    for (const fs::path& moving : {move.from, move.to}) {
      if (fs::is_directory(fs::symlink_status(moving, failed)) && !writable(moving) &&
          (move.exchange || !owned_by_user(moving))) {
        return error(std::string(kNotInstallable) + moving.string() + ")");
      }
    }
  } else if (fs::is_directory(standing)) {
    return move_failed(move.to, "un dossier occupe sa place");
  }
  return success();
}

// The moves with what the journal needs: what each one moves, how it replaces what stands at its
// place, and the folders they make. Taken right before the first move.
InstallPlan plan_of(std::vector<Move> moves, const fs::path& staging, const fs::path& prefix) {
  InstallPlan plan;
  std::error_code failed;
  for (Move& move : moves) {
    if (fs::exists(fs::symlink_status(move.to, failed))) {
      if (move.folder) {
        move.exchange = true;
      } else {
        move.kept = staging / kReplacedFolder / move.to.lexically_relative(prefix);
      }
    }
    move.moved = identity_of(move.from).value_or(FileIdentity{});
    struct stat moving {};
    if (move.folder && !move.exchange && ::lstat(move.from.c_str(), &moving) == 0) {
      move.permissions = moving.st_mode & 07777;
    }
    const fs::path existing = existing_part(move.to.parent_path());
    for (fs::path made = move.to.parent_path(); made != existing; made = made.parent_path()) {
      if (std::find(plan.made_folders.begin(), plan.made_folders.end(), made) ==
          plan.made_folders.end()) {
        plan.made_folders.push_back(made);
      }
    }
    plan.moves.push_back(std::move(move));
  }
  return plan;
}

}  // namespace

std::optional<fs::path> prefix_of_program(const fs::path& program) {
  const fs::path bin = program.parent_path();
  if (program.filename() != fs::path(kProgramPath).filename() || bin.filename() != "bin") {
    return std::nullopt;
  }
  return bin.parent_path();
}

std::optional<fs::path> running_prefix() {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed) return std::nullopt;
  return prefix_of_program(program);
}

Status check_installable(const fs::path& prefix) {
  std::error_code failed;
  const fs::path canonical = fs::weakly_canonical(prefix, failed);
  if (failed) return error(std::string(kNotInstallable) + prefix.string() + ")");
  // Files in /usr belong to the distribution's packages, whoever may write them; /usr/local is
  // the administrator's own.
  if (canonical == "/" || (is_within(canonical, "/usr") && !is_within(canonical, "/usr/local"))) {
    return error(std::string(kSystemPackage));
  }
  if (!fs::is_regular_file(prefix / kProgramPath, failed)) {
    return error(std::string(kNotInstallable) + prefix.string() + ")");
  }
  for (const fs::path& folder : {prefix, prefix / "bin", prefix / "share"}) {
    if (fs::exists(folder, failed) && !writable(folder)) {
      return error(std::string(kNotInstallable) + folder.string() + ")");
    }
  }
  if (fs::exists(prefix / kResourcePath, failed) && !writable(prefix / kResourcePath)) {
    return error(std::string(kNotInstallable) + (prefix / kResourcePath).string() + ")");
  }
  return success();
}

InstallLock::InstallLock(const fs::path& prefix, bool wait)
    : folder_(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  held_ = folder_ >= 0 && ::flock(folder_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
}

InstallLock::~InstallLock() {
  if (folder_ >= 0) ::close(folder_);
}

Result<fs::path> make_staging_folder(const fs::path& prefix) {
  if (!clear_staging_folders(prefix)) return error(std::string(kEarlierInstallUnsettled));
  const std::string name = std::string(kStagingPrefix) + std::string(kStagingTemplate);
  std::string pattern = (prefix / name).string();
  if (::mkdtemp(pattern.data()) == nullptr) return error(std::string(kNoStaging));
  return fs::path(pattern);
}

void settle_interrupted_installs(const fs::path& prefix, const Renames& renames) {
  std::vector<fs::path> interrupted = staging_folders(prefix);
  std::erase_if(interrupted, [](const fs::path& staging) { return !has_journal(staging); });
  if (interrupted.empty()) return;
  const InstallLock lock(prefix, false);
  if (!lock.held()) return;
  for (const fs::path& staging : interrupted) {
    (void)settle_interrupted_install(staging, prefix, renames);
  }
}

void remove_install_leftovers(const fs::path& prefix) {
  const InstallLock lock(prefix, false);
  if (lock.held()) (void)clear_staging_folders(prefix);
}

bool install_needs_repair(const fs::path& prefix) {
  const auto folders = staging_folders(prefix);
  return std::any_of(folders.begin(), folders.end(), has_journal);
}

void remove_staging_folder(const fs::path& staging) { remove_on_its_mount(staging); }

Status put_in_place(const fs::path& staging, const fs::path& prefix, std::string_view version,
                    const Renames& renames, const Cancelled& cancelled) {
  if (auto runnable = check_release_program(staging / kProgramPath, version); !runnable) {
    return runnable;
  }
  const auto folders = InstallFolders::open(staging, prefix);
  if (!folders) return move_failed(staging, std::strerror(errno));
  std::vector<Move> moves = planned_moves(staging, prefix);
  // Every place is checked before the first rename: most failures then change nothing at all.
  for (const Move& move : moves) {
    if (auto ready = check_place(move, staging, *folders); !ready) return ready;
  }
  if (is_cancelled(cancelled)) return error(std::string(kUpdateAbandoned));
  const InstallPlan plan = plan_of(std::move(moves), staging, prefix);
  if (auto journaled = write_journal(staging, prefix, plan); !journaled) return journaled;
  for (const Move& move : plan.moves) {
    if (auto done = apply_move(move, *folders, renames); !done) {
      // Undone, the old release is whole again; otherwise the journal stays for the next start.
      if (undo_moves(plan, *folders, renames)) remove_journal(staging);
      return done;
    }
  }
  remove_journal(staging);
  remove_staging_folder(staging);
  return success();
}

}  // namespace qora::update
