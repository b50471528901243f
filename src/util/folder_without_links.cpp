#include "util/folder_without_links.hpp"

#include <fcntl.h>

#include <cerrno>

#include "util/folder_beneath.hpp"

namespace qora {

Descriptor open_folder_without_links(const std::filesystem::path& path) {
  const Descriptor start(::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!start.valid()) return Descriptor(-1);
  // With no link on the way, "." and ".." name on paper what they name on the disk.
  std::filesystem::path below = path.relative_path().lexically_normal();
  if (below == ".") below.clear();
  const FolderBeneath reached = open_folder_beneath(start.get(), below);
  if (!reached.folder.valid()) {
    errno = reached.error;
    return Descriptor(-1);
  }
  // Open for reading: a folder reached by O_PATH can be searched, but neither flushed nor listed.
  return Descriptor(::openat(reached.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Error link_on_the_way() { return error("un dossier de son chemin est un lien symbolique"); }

}  // namespace qora
