#include "util/folder_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace qora {

std::optional<std::vector<std::string>> names_in_folder(int folder) {
  // A listing of its own: the caller's descriptor keeps its offset, and may be one that cannot
  // be read (O_PATH).
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    const int failure = errno;
    ::close(listing);
    errno = failure;
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int failure = errno;
  ::closedir(entries);
  if (failure != 0) {
    errno = failure;
    return std::nullopt;
  }
  return names;
}

}  // namespace qora
