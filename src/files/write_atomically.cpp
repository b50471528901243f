#include "files/write_atomically.hpp"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/path_locks.hpp"
#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"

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

// Writes, flushes and closes.
std::optional<WriteFailure> fill(Descriptor& file, const BytesWriter& write_bytes) {
  if (auto failed = write_bytes(file.get())) return failed;
  if (int failed = flush_and_close(file)) return system_failure(failed);
  return std::nullopt;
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

std::optional<WriteFailure> replace(const std::filesystem::path& requested,
                                    const BytesWriter& write_bytes) {
  const std::filesystem::path target = follow_links(requested);
  const auto lock = document_locks().lock_for(target);
  std::lock_guard turn(*lock);

  struct stat existing {};
  const std::optional<struct stat> before =
      ::stat(target.c_str(), &existing) == 0 ? std::optional(existing) : std::nullopt;

  const std::filesystem::path temp = temporary_path_for(target);
  // A leftover of an interrupted write, or anything planted under that name, goes first: the
  // temporary file is always a new file of our own.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
  Descriptor file(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return system_failure(errno);

  std::optional<WriteFailure> failed;
  if (before) {
    // The document keeps who may read it, and its group where we are allowed to keep it.
    // (Owner first: a change of owner clears the set-id bits that the mode may carry.)
    (void)!::fchown(file.get(), before->st_uid, before->st_gid);
    if (::fchmod(file.get(), before->st_mode & 07777) != 0) failed = system_failure(errno);
  }
  if (!failed) failed = fill(file, write_bytes);
  if (failed) {
    ::unlink(temp.c_str());
    return failed;
  }

  if (::rename(temp.c_str(), target.c_str()) == 0) {
    // The document is in place; a folder that could not be flushed changes nothing for its reader.
    (void)flush_folder(target.parent_path());
    return std::nullopt;
  }
  return write_in_place(target, temp);
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".qora-tmp");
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
    std::vector<char> piece(kPiece);
    for (std::uint64_t total = 0;;) {
      const Result<std::size_t> got = body->read(piece.data(), piece.size());
      if (!got) return WriteFailure{WriteFailureKind::BodyUnreadable, got.error_text()};
      if (*got == 0) return std::nullopt;
      total += *got;
      if (total > limit) return WriteFailure{WriteFailureKind::TooLarge, {}};
      if (int code = write_all(fd, {piece.data(), *got})) return system_failure(code);
    }
  });
}

}  // namespace qora::files
