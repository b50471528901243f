#pragma once
// Where the application is installed and how a new release replaces it. The new files are
// unpacked into a fresh folder beside the installed ones, then moved into place by rename, so
// that an interruption at any moment leaves a runnable application: the resource folder is
// swapped whole in one step, and the program, renamed last, decides which release starts.
#include <filesystem>
#include <optional>
#include <string_view>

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

// A fresh, empty folder inside `prefix` for unpacking; earlier folders of interrupted installs
// are removed first. The caller holds the install lock.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& prefix);

// Removes the unpacking folders that installs cut short left in `prefix` (hidden folders named
// exactly as this updater names them, nothing else), unless an install is running there.
void remove_install_leftovers(const std::filesystem::path& prefix);

// The renames that put a release in place. Tests make one of them fail.
class Renames {
 public:
  virtual ~Renames() = default;
  // Both give false with errno set when they fail.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
  // Swaps two folders in one step.
  virtual bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

// Moves the unpacked release at `staging` into `prefix` by rename, the program last, and removes
// what is left of `staging` (the replaced resource folder among it). Nothing is moved unless the
// new program can run here and every place it writes can be written; a move that still fails
// puts back what the earlier ones replaced, so that the old release stays whole.
Status put_in_place(const std::filesystem::path& staging, const std::filesystem::path& prefix,
                    const Renames& renames = Renames{});

inline constexpr std::string_view kNotInstallable =
    "l\u2019application est install\u00e9e dans un dossier qu\u2019elle ne peut pas modifier (";
inline constexpr std::string_view kSystemPackage =
    "l\u2019application est install\u00e9e par le gestionnaire de paquets du syst\u00e8me ; "
    "mettez-la \u00e0 jour avec lui";

}  // namespace qora::update
