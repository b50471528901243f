#include "util/durable_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "util/file_descriptor.hpp"

namespace qora {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The rename is only durable once the directory entry is on disk. Some file systems cannot
// flush a directory at all (EINVAL); there the rename is as durable as it can be made.
bool flush_directory(const std::filesystem::path& directory) {
  Descriptor dir(::open(directory.empty() ? "." : directory.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  if (fsync_retrying(dir.get()) != 0 && errno != EINVAL) return false;
  return true;
}

}  // namespace

Status replace_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                            std::string_view bytes, std::string_view failure_text) {
  const auto failure = [&] { return Status(error(std::string(failure_text))); };

  Descriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return failure();
  if (!write_all(file.get(), bytes)) return failure();
  if (fsync_retrying(file.get()) != 0) return failure();
  // The close reports a write error deferred until then (NFS): it counts as a failure.
  if (file.close() != 0) return failure();

  if (std::rename(temp.c_str(), target.c_str()) != 0) return failure();
  if (!flush_directory(target.parent_path())) return failure();
  return success();
}

}  // namespace qora
