#include "util/temporary_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/random_text.hpp"

namespace qora {
namespace {

// The most names tried when each one drawn is taken already.
constexpr int kMostNameAttempts = 100;

// A new file of our own under a new name, created exclusively.
int create_named(int folder, const TemporaryNaming& naming, mode_t mode, TemporaryFile& temp) {
  const std::size_t name_max = name_limit_of(folder);
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    std::string name = naming(random_hex(kTemporaryUniqueDigits / 2), name_max);
    const int fd =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.file = Descriptor(fd);
      temp.name = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

std::size_t name_limit_of(int folder) {
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

int open_temporary(int folder, const TemporaryNaming& naming, mode_t mode, TemporaryFile& temp) {
  // Naming an unnamed file goes through /proc; without it every temporary file has a name.
  if (::access("/proc/self/fd", F_OK) == 0) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
      temp.file = Descriptor(fd);
      return 0;
    }
    // A file system, or a kernel, without unnamed files.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  return create_named(folder, naming, mode, temp);
}

int name_temporary(int folder, const TemporaryNaming& naming, TemporaryFile& temp) {
  if (!temp.name.empty()) return 0;
  const std::string open_file = "/proc/self/fd/" + std::to_string(temp.file.get());
  const std::size_t name_max = name_limit_of(folder);
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    std::string name = naming(random_hex(kTemporaryUniqueDigits / 2), name_max);
    if (::linkat(AT_FDCWD, open_file.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp.name = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

void remove_temporary(int folder, TemporaryFile& temp) {
  if (temp.name.empty()) return;
  ::unlinkat(folder, temp.name.c_str(), 0);
  temp.name.clear();
}

}  // namespace qora
