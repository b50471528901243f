#include "util/durable_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

int flush_folder(const std::filesystem::path& folder) {
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  if (int failed = flush_to_disk(dir.get()); failed != EINVAL) return failed;
  return 0;
}

Status replace_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                            std::string_view bytes, std::string_view failure_text) {
  const auto failure = [&] { return Status(error(std::string(failure_text))); };

  Descriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return failure();
  if (write_flush_and_close(file, bytes) != 0) return failure();
  if (std::rename(temp.c_str(), target.c_str()) != 0) return failure();
  if (flush_folder(target.parent_path()) != 0) return failure();
  return success();
}

}  // namespace qora
