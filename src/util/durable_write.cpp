/*
 * Each step answers 0 or an errno and retries a call interrupted by a signal. The steps build on
 * each other: write_all serves copy_from_start and write_flush_and_close, and flush_to_disk serves
 * the file and folder flushes. replace_file_durably chains them: a temporary file in the target's
 * folder, written, flushed, named, closed, renamed over the target. Then leftover temporaries are
 * cleared and the folder is flushed.
 */
#include "util/durable_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "util/temporary_file.hpp"

namespace qora {
namespace {

// The piece copied at a time from one open file into another.
constexpr std::size_t kCopyPiece = 1 << 20;

}  // namespace

int flush_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked; remove_prefix drops what it took and the loop writes
    // the rest.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int copy_from_start(int from, int to) {
  std::vector<char> piece(kCopyPiece);
  for (off_t at = 0;;) {
    // pread reads at an explicit offset, so `from` keeps its own offset: a 2.5 MiB file is read as
    // 1 MiB, 1 MiB and 0.5 MiB, then 0 ends the copy.
    const ssize_t got = ::pread(from, piece.data(), piece.size(), at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (int failed = write_all(to, {piece.data(), static_cast<std::size_t>(got)})) return failed;
    at += got;
  }
}

int flush_and_close(Descriptor& file) {
  // When the flush fails, the file stays open in `file` until its owner destroys it.
  if (int failed = flush_to_disk(file.get())) return failed;
  return file.close();
}

int write_flush_and_close(Descriptor& file, std::string_view bytes) {
  if (int failed = write_all(file.get(), bytes)) return failed;
  return flush_and_close(file);
}

int flush_open_folder(int folder) {
  // Only EINVAL is turned into success; any other errno is passed on.
  if (int failed = flush_to_disk(folder); failed != EINVAL) return failed;
  return 0;
}

int flush_folder(const std::filesystem::path& folder) {
  // An empty path names the working folder.
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  return flush_open_folder(dir.get());
}

Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes,
                            std::string_view failure_text) {
  const auto failure = [&] { return Status(error(std::string(failure_text))); };

  const std::filesystem::path parent = target.parent_path();
  Descriptor folder(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return failure();
  const std::string name = target.filename().string();
  // The name ignores the size argument: "settings.json" with a unique part gives
  // "settings.json.<unique>.tmp".
  const TemporaryNaming naming = [&name](std::string_view unique, std::size_t) {
    return name + "." + std::string(unique) + ".tmp";
  };
  TemporaryFile temp;
  if (open_temporary(folder.get(), naming, 0666, temp) != 0) return failure();
  // The chain stops at the first failed step; the close is part of it, since a deferred write
  // error may appear only there.
  const bool written = write_all(temp.file.get(), bytes) == 0 &&
                       flush_to_disk(temp.file.get()) == 0 &&
                       name_temporary(folder.get(), naming, temp) == 0 && temp.file.close() == 0;
  // The rename stays within one open folder, so the target's name moves from the old file to the
  // new one in a single step.
  if (!written ||
      ::renameat(folder.get(), temp.name.c_str(), folder.get(), name.c_str()) != 0) {
    // Kept, a temporary file of a unique name would pile up at every failed save.
    remove_temporary(folder.get(), temp);
    return failure();
  }
  // Leftovers go only after a successful rename, so a failed save never removes anything beyond
  // its own temporary file.
  remove_leftover_temporaries(folder.get(), naming);
  if (flush_open_folder(folder.get()) != 0) return failure();
  return success();
}

}  // namespace qora
