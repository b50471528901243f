#include "update/one_mount.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "update/install_journal.hpp"
#include "util/file_descriptor.hpp"
#include "util/folder_names.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMounted = "un autre syst\u00e8me de fichiers y est mont\u00e9";

struct Entry {
  bool folder = false;
  std::uint64_t mount = 0;
  mode_t permissions = 0;
};

// What `name` in the open folder `folder` is, itself; with AT_EMPTY_PATH and an empty name, what
// `folder` is. Nothing, with errno set, when it cannot be told.
std::optional<Entry> entry_of(int folder, const char* name, int flags = AT_SYMLINK_NOFOLLOW) {
  struct statx info {};
  if (::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &info) != 0) {
    return std::nullopt;
  }
  const std::uint64_t mount = (info.stx_mask & STATX_MNT_ID)
                                  ? info.stx_mnt_id
                                  : (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
  return Entry{S_ISDIR(info.stx_mode), mount, static_cast<mode_t>(info.stx_mode & 07777)};
}

Descriptor open_folder(int folder, const char* name) {
  return Descriptor(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Status check_folder(int folder, const fs::path& path, std::uint64_t mount) {
  const auto names = names_in_folder(folder);
  if (!names) return move_failed(path, std::strerror(errno));
  for (const std::string& name : *names) {
    const fs::path inner = path / name;
    const auto entry = entry_of(folder, name.c_str());
    if (!entry && errno == ENOENT) continue;
    if (!entry) return move_failed(inner, std::strerror(errno));
    if (entry->mount != mount) return move_failed(inner, kMounted);
    if (!entry->folder) continue;
    const Descriptor opened = open_folder(folder, name.c_str());
    if (!opened.valid()) return move_failed(inner, std::strerror(errno));
    if (auto held = check_folder(opened.get(), inner, mount); !held) return held;
  }
  return success();
}

// The folder `name` in `folder`, open for its removal with its owner's writing and search,
// when it lies on `mount`. What was opened is asked again: the name may name another by then.
Descriptor open_to_clear(int folder, const char* name, std::uint64_t mount) {
  const auto entry = entry_of(folder, name);
  if (!entry || !entry->folder || entry->mount != mount) return Descriptor(-1);
  if ((entry->permissions & S_IRWXU) != S_IRWXU) {
    (void)::fchmodat(folder, name, entry->permissions | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  }
  Descriptor opened = open_folder(folder, name);
  const auto now = opened.valid() ? entry_of(opened.get(), "", AT_EMPTY_PATH) : std::nullopt;
  if (!now || now->mount != mount) return Descriptor(-1);
  return opened;
}

// Removes what the open folder `folder` holds on `mount`; what cannot be removed stays.
void clear(int folder, std::uint64_t mount) {
  const auto names = names_in_folder(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    const auto entry = entry_of(folder, name.c_str());
    if (!entry || entry->mount != mount) continue;
    if (!entry->folder) {
      (void)::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    const Descriptor inner = open_to_clear(folder, name.c_str(), mount);
    if (!inner.valid()) continue;
    clear(inner.get(), mount);
    (void)::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

std::optional<std::uint64_t> mount_of(const fs::path& path) {
  const auto entry = entry_of(AT_FDCWD, path.c_str());
  if (!entry) return std::nullopt;
  return entry->mount;
}

Status check_nothing_mounted(const fs::path& path, std::uint64_t mount) {
  const auto entry = entry_of(AT_FDCWD, path.c_str());
  if (!entry) return errno == ENOENT ? success() : move_failed(path, std::strerror(errno));
  if (entry->mount != mount) return move_failed(path, kMounted);
  if (!entry->folder) return success();
  const Descriptor folder = open_folder(AT_FDCWD, path.c_str());
  if (!folder.valid()) return move_failed(path, std::strerror(errno));
  return check_folder(folder.get(), path, mount);
}

void remove_on_its_mount(const fs::path& path) {
  const Descriptor parent(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto around = parent.valid() ? entry_of(parent.get(), "", AT_EMPTY_PATH) : std::nullopt;
  if (!around) return;
  // A folder that is a mount itself holds nothing of ours.
  const std::string name = path.filename();
  const Descriptor folder = open_to_clear(parent.get(), name.c_str(), around->mount);
  if (!folder.valid()) return;
  clear(folder.get(), around->mount);
  (void)::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

}  // namespace qora::update
