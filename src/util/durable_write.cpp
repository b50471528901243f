#include "util/durable_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "util/temporary_file.hpp"

namespace qora {

int flush_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int flush_and_close(Descriptor& file) {
  if (int failed = flush_to_disk(file.get())) return failed;
  return file.close();
}

int write_flush_and_close(Descriptor& file, std::string_view bytes) {
  if (int failed = write_all(file.get(), bytes)) return failed;
  return flush_and_close(file);
}

int flush_open_folder(int folder) {
  if (int failed = flush_to_disk(folder); failed != EINVAL) return failed;
  return 0;
}

int flush_folder(const std::filesystem::path& folder) {
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  return flush_open_folder(dir.get());
}

namespace {

constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporary_name_of(const std::string& name, std::string_view unique) {
  return name + "." + std::string(unique) + std::string(kTemporaryEnd);
}

// Whether `entry` is a name this writer gives the temporary files of `name`.
bool is_temporary_name_of(std::string_view entry, const std::string& name) {
  const std::size_t size = name.size() + 1 + kTemporaryUniqueDigits + kTemporaryEnd.size();
  if (entry.size() != size || !entry.starts_with(name) || entry[name.size()] != '.' ||
      !entry.ends_with(kTemporaryEnd)) {
    return false;
  }
  const std::string_view unique = entry.substr(name.size() + 1, kTemporaryUniqueDigits);
  return std::all_of(unique.begin(), unique.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A write killed between naming its temporary file and the rename leaves that file behind, under
// a name no later write takes again. Such leftovers of earlier writes of `name`, regular files of
// this user's, go once a write has replaced the file: they hold nothing newer.
void remove_leftover_temporaries(int folder, const std::string& name) {
  const int listed = ::dup(folder);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_name_of(entry->d_name, name)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const auto& leftover : leftovers) {
    struct stat info {};
    if (::fstatat(folder, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
      ::unlinkat(folder, leftover.c_str(), 0);
    }
  }
}

}  // namespace

Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes,
                            std::string_view failure_text) {
  const auto failure = [&] { return Status(error(std::string(failure_text))); };

  const std::filesystem::path parent = target.parent_path();
  Descriptor folder(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return failure();
  const std::string name = target.filename().string();
  const TemporaryNaming naming = [&name](std::string_view unique, std::size_t) {
    return temporary_name_of(name, unique);
  };
  TemporaryFile temp;
  if (open_temporary(folder.get(), naming, 0666, temp) != 0) return failure();
  const bool written = write_all(temp.file.get(), bytes) == 0 &&
                       flush_to_disk(temp.file.get()) == 0 &&
                       name_temporary(folder.get(), naming, temp) == 0 && temp.file.close() == 0;
  if (!written ||
      ::renameat(folder.get(), temp.name.c_str(), folder.get(), name.c_str()) != 0) {
    // Kept, a temporary file of a unique name would pile up at every failed save.
    remove_temporary(folder.get(), temp);
    return failure();
  }
  remove_leftover_temporaries(folder.get(), name);
  if (flush_open_folder(folder.get()) != 0) return failure();
  return success();
}

}  // namespace qora
