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

#include "update/package_archive.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;

// The unpacking folder: the prefix, then the six letters and digits mkdtemp puts in place of X.
constexpr std::string_view kStagingPrefix = ".qora-vantrel-update-";
constexpr std::string_view kStagingTemplate = "XXXXXX";
constexpr std::string_view kMoveFailed = "remplacement impossible : ";
constexpr std::string_view kNoStaging = "dossier de d\u00e9compression impossible \u00e0 cr\u00e9er";

bool writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

Status move_failed(const fs::path& path) {
  return error(std::string(kMoveFailed) + path.string() + " (" + std::strerror(errno) + ")");
}

Status move_failed(const fs::path& path, std::string_view reason) {
  return error(std::string(kMoveFailed) + path.string() + " (" + std::string(reason) + ")");
}

bool is_staging_name(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  name.remove_prefix(kStagingPrefix.size());
  return name.size() == kStagingTemplate.size() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Only real folders: a link of that name is no folder of ours, and what it leads to stays.
void remove_staging_folders(const fs::path& prefix) {
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator(prefix, failed)) {
    if (is_staging_name(entry.path().filename().string()) &&
        fs::is_directory(fs::symlink_status(entry.path(), failed))) {
      fs::remove_all(entry.path(), failed);
    }
  }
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

// One piece of the new release and the place it goes. The resource folder goes whole, in one
// step; the desktop files each replace their own file; the program goes last, as from its rename
// on the new release is the one that starts.
struct Move {
  fs::path from;
  fs::path to;
  bool folder = false;
};

std::vector<Move> planned_moves(const fs::path& staging, const fs::path& prefix) {
  std::vector<Move> moves;
  std::error_code failed;
  if (fs::is_directory(fs::symlink_status(staging / kResourcePath, failed))) {
    moves.push_back({staging / kResourcePath, prefix / kResourcePath, true});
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
    moves.push_back({it->path(), prefix / relative});
  }
  moves.push_back({staging / kProgramPath, prefix / kProgramPath});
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

// The mount a path lies on: a rename cannot leave it, even to a folder of the same disk.
std::optional<std::uint64_t> mount_of(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &info) != 0) return std::nullopt;
  if (info.stx_mask & STATX_MNT_ID) return info.stx_mnt_id;
  return (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
}

// Whether `move` can be made: its folder is a folder this user may write, on the mount of the
// unpacked release, and no folder stands where a file goes.
Status check_place(const Move& move, const fs::path& staging) {
  std::error_code failed;
  const fs::path folder = existing_part(move.to.parent_path());
  if (!fs::is_directory(folder, failed)) return move_failed(folder, "ce n\u2019est pas un dossier");
  if (!writable(folder)) return error(std::string(kNotInstallable) + folder.string() + ")");
  if (mount_of(folder) != mount_of(staging)) {
    return move_failed(move.to, "autre syst\u00e8me de fichiers");
  }
  const auto standing = fs::symlink_status(move.to, failed);
  if (move.folder) {
    // A folder that moves to another folder has its own ".." entry rewritten.
    if (fs::is_directory(standing) && !writable(move.to)) {
      return error(std::string(kNotInstallable) + move.to.string() + ")");
    }
  } else if (fs::is_directory(standing)) {
    return move_failed(move.to, "un dossier occupe sa place");
  }
  return success();
}

// The moves made so far, with what each replaced, so that a failure halfway can be undone and
// the installed release stays whole: the old one when the program has not been renamed yet.
class Journal {
 public:
  Journal(const fs::path& staging, const fs::path& prefix, const Renames& renames)
      : kept_(staging / ".remplaces"), prefix_(prefix), renames_(renames) {}

  Status apply(const Move& move) {
    std::error_code failed;
    const fs::path folder = move.to.parent_path();
    const fs::path existing = existing_part(folder);
    for (fs::path made = folder; made != existing; made = made.parent_path()) {
      made_folders_.push_back(made);
    }
    fs::create_directories(folder, failed);
    if (failed) return move_failed(folder, failed.message());
    Done done{move, {}, false};
    if (fs::exists(fs::symlink_status(move.to, failed))) {
      if (move.folder) {
        if (!renames_.exchange(move.from, move.to)) return move_failed(move.to);
        done.exchanged = true;
        done_.push_back(done);
        return success();
      }
      // A second name for the replaced file keeps it, byte for byte, until the install is over;
      // the file itself stays in place until the rename replaces it in one step.
      done.kept = kept_ / move.to.lexically_relative(prefix_);
      fs::create_directories(done.kept.parent_path(), failed);
      if (failed || !keep(move.to, done.kept)) return move_failed(move.to);
    }
    if (!renames_.rename(move.from, move.to)) return move_failed(move.to);
    done_.push_back(done);
    return success();
  }

  // Puts back, in reverse order, what the moves replaced; then removes the folders they made.
  void undo() {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      if (it->exchanged) {
        (void)renames_.exchange(it->move.from, it->move.to);
      } else if (!it->kept.empty()) {
        (void)renames_.rename(it->kept, it->move.to);
      } else {
        (void)renames_.rename(it->move.to, it->move.from);
      }
    }
    // Deepest first: a folder goes only once it is empty again.
    std::sort(made_folders_.begin(), made_folders_.end(), [](const fs::path& a, const fs::path& b) {
      return a.native().size() > b.native().size();
    });
    std::error_code ignored;
    for (const fs::path& folder : made_folders_) fs::remove(folder, ignored);
  }

 private:
  struct Done {
    Move move;
    fs::path kept;
    bool exchanged = false;
  };

  static bool keep(const fs::path& file, const fs::path& copy) {
    if (::link(file.c_str(), copy.c_str()) == 0) return true;
    std::error_code failed;
    fs::copy(file, copy, fs::copy_options::copy_symlinks, failed);
    return !failed;
  }

  fs::path kept_;
  fs::path prefix_;
  const Renames& renames_;
  std::vector<Done> done_;
  std::vector<fs::path> made_folders_;
};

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
  remove_staging_folders(prefix);
  const std::string name = std::string(kStagingPrefix) + std::string(kStagingTemplate);
  std::string pattern = (prefix / name).string();
  if (::mkdtemp(pattern.data()) == nullptr) return error(std::string(kNoStaging));
  return fs::path(pattern);
}

void remove_install_leftovers(const fs::path& prefix) {
  const InstallLock lock(prefix, false);
  if (lock.held()) remove_staging_folders(prefix);
}

bool Renames::rename(const fs::path& from, const fs::path& to) const {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Renames::exchange(const fs::path& a, const fs::path& b) const {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

Status put_in_place(const fs::path& staging, const fs::path& prefix, const Renames& renames) {
  if (auto runnable = check_release_program(staging / kProgramPath); !runnable) return runnable;
  const std::vector<Move> moves = planned_moves(staging, prefix);
  // Every place is checked before the first rename: most failures then change nothing at all.
  for (const Move& move : moves) {
    if (auto ready = check_place(move, staging); !ready) return ready;
  }
  Journal journal(staging, prefix, renames);
  for (const Move& move : moves) {
    if (auto done = journal.apply(move); !done) {
      journal.undo();
      return done;
    }
  }
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  return success();
}

}  // namespace qora::update
