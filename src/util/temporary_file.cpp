#include "util/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "util/folder_names.hpp"
#include "util/random_text.hpp"

namespace qora {
namespace {

// The most names tried when each one drawn is taken already.
constexpr int kMostNameAttempts = 100;

// Makes something new under a new name: `make` fails with EEXIST while the name is taken.
// 0 and the name, or the errno of the failure.
int under_new_name(int folder, const TemporaryNaming& naming,
                   const std::function<int(const std::string&)>& make, std::string& made) {
  const std::size_t name_max = name_limit_of(folder);
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    std::string name = naming(random_hex(kTemporaryUniqueDigits / 2), name_max);
    const int failed = make(name);
    if (failed == 0) {
      made = std::move(name);
      return 0;
    }
    if (failed != EEXIST) return failed;
  }
  return EEXIST;
}

// The names that a naming gives: what comes before and after the random part.
struct NamePattern {
  std::string before;
  std::string after;

  bool matches(std::string_view name) const {
    if (name.size() != before.size() + kTemporaryUniqueDigits + after.size() ||
        !name.starts_with(before) || !name.ends_with(after)) {
      return false;
    }
    const std::string_view unique = name.substr(before.size(), kTemporaryUniqueDigits);
    return std::all_of(unique.begin(), unique.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
};

// Two names drawn with different random parts differ exactly where the random part stands.
NamePattern pattern_of(const TemporaryNaming& naming, std::size_t name_max) {
  const std::string zeros = naming(std::string(kTemporaryUniqueDigits, '0'), name_max);
  const std::string effs = naming(std::string(kTemporaryUniqueDigits, 'f'), name_max);
  const auto differ = std::mismatch(zeros.begin(), zeros.end(), effs.begin(), effs.end());
  const auto at = static_cast<std::size_t>(differ.first - zeros.begin());
  if (zeros.size() != effs.size() || at + kTemporaryUniqueDigits > zeros.size()) return {};
  return {zeros.substr(0, at), zeros.substr(at + kTemporaryUniqueDigits)};
}

// A new file of our own under a new name, created exclusively.
int create_named(int folder, const TemporaryNaming& naming, mode_t mode, TemporaryFile& temp) {
  return under_new_name(
      folder, naming,
      [&](const std::string& name) {
        const int fd = ::openat(folder, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) return errno;
        temp.file = Descriptor(fd);
        return 0;
      },
      temp.name);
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
  return under_new_name(
      folder, naming,
      [&](const std::string& name) {
        return ::linkat(AT_FDCWD, open_file.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
      },
      temp.name);
}

int make_temporary_folder(int folder, const TemporaryNaming& naming, mode_t mode,
                          std::string& name) {
  return under_new_name(
      folder, naming,
      [&](const std::string& candidate) {
        return ::mkdirat(folder, candidate.c_str(), mode) == 0 ? 0 : errno;
      },
      name);
}

void remove_temporary(int folder, TemporaryFile& temp) {
  if (temp.name.empty()) return;
  ::unlinkat(folder, temp.name.c_str(), 0);
  temp.name.clear();
}

void remove_leftover_temporaries(int folder, const TemporaryNaming& naming) {
  const NamePattern pattern = pattern_of(naming, name_limit_of(folder));
  if (pattern.before.empty() && pattern.after.empty()) return;
  const auto names = names_in_folder(folder);
  if (!names) return;
  for (const auto& name : *names) {
    if (!pattern.matches(name)) continue;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

}  // namespace qora
