#pragma once
// Where the application is installed and how a new release replaces it. The new files are
// unpacked into a fresh folder beside the installed ones, then moved into place by rename: the
// resource folder is swapped whole in one step, and the program, renamed last, decides which
// release starts. The moves are journaled first, so that an install cut short at any moment is
// finished or undone at the next start.
#include <filesystem>
#include <optional>
#include <string_view>

#include "update/cancel.hpp"
#include "update/install_journal.hpp"
#include "update/release_program.hpp"
#include "util/result.hpp"

namespace qora::update {

// The prefix of a program at "<prefix>/bin/qora-vantrel", or nothing for any other place.
std::optional<std::filesystem::path> prefix_of_program(const std::filesystem::path& program);

// The prefix of the running program, read from /proc/self/exe: at start only, as once an install
// has replaced the program that path names a deleted file.
std::optional<std::filesystem::path> running_prefix();

// Whether a release can be put into `prefix`: the program is there, the prefix belongs to no
// system package manager and this user may write its folders.
Status check_installable(const std::filesystem::path& prefix);

// Held while a release is unpacked into and moved from its folder in `prefix`, so that the
// removal of leftovers, by this process or another, never takes a folder in use. Locks the
// prefix folder itself (flock).
class InstallLock {
 public:
  // Waits for the lock when `wait`; otherwise the lock is not held when someone else holds it.
  InstallLock(const std::filesystem::path& prefix, bool wait);
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  bool held() const { return held_; }

 private:
  int folder_ = -1;
  bool held_ = false;
};

// A fresh, empty folder inside `prefix` for unpacking. Earlier folders of interrupted installs
// are settled from their journal and removed first; when one cannot be settled the prefix may
// hold parts of two releases, and nothing is installed over it. The caller holds the lock.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& prefix);

// Finishes or undoes, from their journals, the installs that a kill or a power cut interrupted
// in `prefix`, unless an install is running there: at start, before the release uses its files.
// Their folders stay for `remove_install_leftovers`.
void settle_interrupted_installs(const std::filesystem::path& prefix,
                                 const Renames& renames = Renames{});

// Removes the unpacking folders that installs cut short left in `prefix` (hidden folders named
// exactly as this updater names them, nothing else), each once its install is settled, unless an
// install is running there.
void remove_install_leftovers(const std::filesystem::path& prefix);

// Whether `prefix` holds an install that was cut short and could not be undone: it may hold
// parts of two releases until a start settles it.
bool install_needs_repair(const std::filesystem::path& prefix);

// Removes an unpacking folder, read-only folders inside it included, and never what lies on
// another mount inside it.
void remove_staging_folder(const std::filesystem::path& staging);

// Moves the unpacked release at `staging` into `prefix` by rename, the program last, and removes
// what is left of `staging` (the replaced resource folder among it). Offline pages installed in
// the resource folder go over into the new one unless the release brings its own. Nothing is
// moved unless the new program starts here and announces `version`, the version offered, every
// place it writes can be written and the update was not cancelled; the moves are journaled in
// `staging` before the first one. A move that still fails puts back what the earlier ones
// replaced, so that the old release stays whole; when even that fails, `staging` stays with its
// journal, for the next start to settle.
Status put_in_place(const std::filesystem::path& staging, const std::filesystem::path& prefix,
                    std::string_view version, const Renames& renames = Renames{},
                    const Cancelled& cancelled = {});

inline constexpr std::string_view kNotInstallable =
    "l\u2019application est install\u00e9e dans un dossier qu\u2019elle ne peut pas modifier (";
inline constexpr std::string_view kSystemPackage =
    "l\u2019application est install\u00e9e par le gestionnaire de paquets du syst\u00e8me ; "
    "mettez-la \u00e0 jour avec lui";
inline constexpr std::string_view kNotLocked =
    "le dossier d\u2019installation ne peut pas \u00eatre verrouill\u00e9 (";
inline constexpr std::string_view kEarlierInstallUnsettled =
    "une mise \u00e0 jour interrompue n\u2019a pas pu \u00eatre d\u00e9faite";

}  // namespace qora::update
