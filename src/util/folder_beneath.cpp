#include "util/folder_beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace qora {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `name` in `folder`, or invalid with errno set; a link gives ELOOP (the system
// says ENOTDIR for a link opened as a folder without following it).
Descriptor open_inner(int folder, const char* name, bool make) {
  Descriptor inner(::openat(folder, name, kFolderFlags));
  if (!inner.valid() && errno == ENOENT && make) {
    if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) return inner;
    inner = Descriptor(::openat(folder, name, kFolderFlags));
  }
  if (!inner.valid() && errno == ENOTDIR) {
    struct stat standing {};
    if (::fstatat(folder, name, &standing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(standing.st_mode)) {
      errno = ELOOP;
    } else {
      errno = ENOTDIR;
    }
  }
  return inner;
}

}  // namespace

FolderBeneath open_folder_beneath(int base, const std::filesystem::path& relative, bool make) {
  if (relative.is_absolute()) return {Descriptor(-1), EINVAL};
  Descriptor folder(::openat(base, ".", kFolderFlags));
  if (!folder.valid()) return {Descriptor(-1), errno};
  for (const auto& part : relative) {
    if (part.empty()) continue;  // the end of a path written with a final "/"
    if (part == "." || part == "..") return {Descriptor(-1), EINVAL};
    Descriptor inner = open_inner(folder.get(), part.c_str(), make);
    if (!inner.valid()) return {Descriptor(-1), errno};
    folder = std::move(inner);
  }
  return {std::move(folder), 0};
}

}  // namespace qora
