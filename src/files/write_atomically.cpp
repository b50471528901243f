#include "files/write_atomically.hpp"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/path_locks.hpp"
#include "platform/body_pieces.hpp"
#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"
#include "util/random_text.hpp"

namespace qora::files {
namespace {

// Enough to follow any sane chain of links; the kernel gives up at 40 as well.
constexpr int kMaxLinkHops = 40;
// The piece of a body read and written at a time.
constexpr std::size_t kPiece = 1 << 20;

WriteFailure system_failure(int code) {
  return {WriteFailureKind::System, std::system_category().message(code)};
}

// Puts the document's new bytes into an open file; nothing once they are all written.
using BytesWriter = std::function<std::optional<WriteFailure>(int fd)>;

// The file that `target` finally names: a link is followed to what it points to, even when that
// does not exist yet, so that writing a linked document keeps the link.
std::filesystem::path follow_links(std::filesystem::path target) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code failed;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, failed))) break;
    const std::filesystem::path link = std::filesystem::read_symlink(target, failed);
    if (failed) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

// Copies what an open file holds, from its start, into another from its start. 0 or the errno.
int copy_from(int from, int to) {
  std::vector<char> piece(kPiece);
  for (off_t at = 0;;) {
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

// The room the document needs for `size` bytes, taken before its old bytes go, so that a full
// disk is found while the document is still whole. The document's size stays as it is. A file
// system that cannot reserve room goes on without: the temporary file still holds the new bytes
// until the document holds them all.
int reserve_room(int fd, off_t size) {
  if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
  return errno;
}

// The rename's fallback: the bytes of the temporary file go over the document in place. The
// temporary file is removed only once the document holds all of them on disk; until then it is
// the only whole copy of the new bytes, and a failure names it.
std::optional<WriteFailure> write_in_place(const std::filesystem::path& target,
                                           const std::filesystem::path& temp) {
  const auto kept = [&temp](int code) {
    return WriteFailure{WriteFailureKind::System,
                        std::system_category().message(code) +
                            " ; le nouveau contenu est conservé dans \u00ab " + temp.native() +
                            " \u00bb"};
  };
  Descriptor written(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!written.valid()) return kept(errno);
  struct stat info {};
  if (::fstat(written.get(), &info) != 0) return kept(errno);
  Descriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return kept(errno);
  struct stat before {};
  if (::fstat(file.get(), &before) != 0) return kept(errno);
  if (int failed = reserve_room(file.get(), info.st_size)) {
    // Room taken beyond the document's end before the disk ran out goes back.
    (void)!::ftruncate(file.get(), before.st_size);
    return kept(failed);
  }
  if (::ftruncate(file.get(), info.st_size) != 0) return kept(errno);
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return kept(errno);
  if (int failed = copy_from(written.get(), file.get())) return kept(failed);
  if (int failed = flush_and_close(file)) return kept(failed);
  ::unlink(temp.c_str());
  (void)flush_folder(target.parent_path());
  return std::nullopt;
}

// The temporary file of one write, open for writing. `path` is empty while the file has no name.
struct TemporaryFile {
  Descriptor file{-1};
  std::filesystem::path path;
};

// The most names tried for a temporary file when each one drawn is taken already.
constexpr int kMostNameAttempts = 100;

std::size_t name_limit_of(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

std::filesystem::path new_temporary_path(const std::filesystem::path& folder,
                                         const std::string& document_name, std::size_t name_max) {
  return folder / temporary_name(document_name, random_hex(6), name_max);
}

// A new file of our own under a new name beside the document, created exclusively: whatever
// is there already under such a name, a user's file or a link, is never opened nor removed.
std::optional<WriteFailure> create_named(TemporaryFile& temp, const std::filesystem::path& folder,
                                         const std::string& document_name, std::size_t name_max) {
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    std::filesystem::path path = new_temporary_path(folder, document_name, name_max);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.file = Descriptor(fd);
      temp.path = std::move(path);
      return std::nullopt;
    }
    if (errno != EEXIST) return system_failure(errno);
  }
  return system_failure(EEXIST);
}

// The temporary file, without a name at first where the file system allows it: a write cut short
// (the process killed, the machine stopped) then leaves nothing beside the document. It gets its
// name only once its bytes are on disk, just before the rename.
std::optional<WriteFailure> open_temporary(TemporaryFile& temp, const std::filesystem::path& folder,
                                           const std::string& document_name, std::size_t name_max) {
  // Naming an unnamed file goes through /proc; without it every temporary file has a name.
  if (::access("/proc/self/fd", F_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.file = Descriptor(fd);
      return std::nullopt;
    }
    // A file system, or a kernel, without unnamed files.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return system_failure(errno);
  }
  return create_named(temp, folder, document_name, name_max);
}

// Gives the unnamed temporary file a new name of its own beside the document.
std::optional<WriteFailure> name_temporary(TemporaryFile& temp, const std::filesystem::path& folder,
                                           const std::string& document_name, std::size_t name_max) {
  const std::string open_file = "/proc/self/fd/" + std::to_string(temp.file.get());
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    std::filesystem::path path = new_temporary_path(folder, document_name, name_max);
    if (::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp.path = std::move(path);
      return std::nullopt;
    }
    if (errno != EEXIST) return system_failure(errno);
  }
  return system_failure(EEXIST);
}

std::optional<WriteFailure> replace(const std::filesystem::path& requested,
                                    const BytesWriter& write_bytes) {
  const std::filesystem::path target = follow_links(requested);
  const auto lock = document_locks().lock_for(target);
  std::lock_guard turn(*lock);

  struct stat existing {};
  const bool existed = ::stat(target.c_str(), &existing) == 0;

  const std::filesystem::path folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string document_name = target.filename().string();
  const std::size_t name_max = name_limit_of(folder);
  TemporaryFile temp;
  if (auto failed = open_temporary(temp, folder, document_name, name_max)) return failed;

  std::optional<WriteFailure> failed;
  if (existed) {
    // The document keeps who may read it, and its group where we are allowed to keep it.
    // (Owner first: a change of owner clears the set-id bits that the mode may carry.)
    (void)!::fchown(temp.file.get(), existing.st_uid, existing.st_gid);
    if (::fchmod(temp.file.get(), existing.st_mode & 07777) != 0) failed = system_failure(errno);
  }
  if (!failed) failed = write_bytes(temp.file.get());
  if (!failed) {
    if (int code = flush_to_disk(temp.file.get())) failed = system_failure(code);
  }
  if (!failed && temp.path.empty()) failed = name_temporary(temp, folder, document_name, name_max);
  if (!failed) {
    if (int code = temp.file.close()) failed = system_failure(code);
  }
  if (failed) {
    // Only a name this write made is removed; an unnamed file goes with its descriptor.
    if (!temp.path.empty()) ::unlink(temp.path.c_str());
    return failed;
  }

  if (::rename(temp.path.c_str(), target.c_str()) == 0) {
    // The document is in place; a folder that could not be flushed changes nothing for its reader.
    (void)flush_folder(folder);
    return std::nullopt;
  }
  return write_in_place(target, temp.path);
}

}  // namespace

std::string temporary_name(std::string_view document_name, std::string_view unique,
                           std::size_t name_max) {
  const std::string suffix = "." + std::string(unique) + std::string(kTemporarySuffix);
  const std::size_t room = name_max > suffix.size() + 1 ? name_max - suffix.size() - 1 : 0;
  std::size_t kept = std::min(room, document_name.size());
  // Never the first bytes of a character without its last ones.
  if (kept < document_name.size()) {
    while (kept > 0 && (static_cast<unsigned char>(document_name[kept]) & 0xC0) == 0x80) --kept;
  }
  return "." + std::string(document_name.substr(0, kept)) + suffix;
}

Status write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto failed = replace(target, [bytes](int fd) -> std::optional<WriteFailure> {
    if (int code = write_all(fd, bytes)) return system_failure(code);
    return std::nullopt;
  });
  if (failed) return error(failed->text);
  return success();
}

std::optional<WriteFailure> write_body_atomically(const std::filesystem::path& target,
                                                  const platform::BodyReaderPtr& body,
                                                  std::uint64_t limit) {
  return replace(target, [&body, limit](int fd) -> std::optional<WriteFailure> {
    if (!body) return std::nullopt;
    platform::BodyPieces pieces(*body);
    for (std::uint64_t total = 0;;) {
      const Result<std::string_view> piece = pieces.next();
      if (!piece) return WriteFailure{WriteFailureKind::BodyUnreadable, piece.error_text()};
      if (piece->empty()) return std::nullopt;
      total += piece->size();
      if (total > limit) return WriteFailure{WriteFailureKind::TooLarge, {}};
      if (int code = write_all(fd, *piece)) return system_failure(code);
    }
  });
}

}  // namespace qora::files
