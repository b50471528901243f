#include "util/folder_without_links.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace qora {
namespace {

Descriptor failed(int code) {
  errno = code;
  return Descriptor(-1);
}

}  // namespace

Descriptor open_folder_without_links(const std::filesystem::path& path) {
  Descriptor at(::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) return at;
  for (const auto& component : path.relative_path()) {
    // A final "/" gives an empty component.
    if (component.empty() || component == ".") continue;
    // With O_NOFOLLOW, O_PATH opens a link itself, which tells it from a folder.
    Descriptor next(::openat(at.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return next;
    struct stat seen {};
    if (::fstat(next.get(), &seen) != 0) return failed(errno);
    if (S_ISLNK(seen.st_mode)) return failed(ELOOP);
    if (!S_ISDIR(seen.st_mode)) return failed(ENOTDIR);
    at = std::move(next);
  }
  // Open for reading: a folder reached by O_PATH can be searched, but neither flushed nor listed.
  return Descriptor(::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Error link_on_the_way() { return error("un dossier de son chemin est un lien symbolique"); }

}  // namespace qora
