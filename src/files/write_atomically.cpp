#include "files/write_atomically.hpp"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "files/document_attributes.hpp"
#include "files/path_locks.hpp"
#include "platform/body_pieces.hpp"
#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"
#include "util/folder_without_links.hpp"
#include "util/read_file.hpp"
#include "util/temporary_file.hpp"

namespace qora::files {
namespace {

// How long a write in place waits for another program's write in place of the same document to
// end; a lock held longer than that is not waited for: the save fails and can be tried again.
constexpr auto kMostLockWait = std::chrono::seconds(20);
constexpr auto kLockRetry = std::chrono::milliseconds(20);

WriteFailure system_failure(int code) {
  return {WriteFailureKind::System, std::system_category().message(code)};
}

WriteFailure not_a_document(mode_t mode) {
  return {WriteFailureKind::System, not_a_regular_file(mode).text};
}

// Puts the document's new bytes into an open file; nothing once they are all written.
using BytesWriter = std::function<std::optional<WriteFailure>(int fd)>;

// The document that stands at its path when a save begins: open for writing, or none yet.
struct ExistingDocument {
  Descriptor file{-1};
  struct stat info {};
};

// Opens the document named `name` in the open folder `folder` for writing, as the kernel allows
// this user to write it (its access list included): a document the user may only read is refused
// before anything is written. What stands there is never followed when it is a link (another user
// who may write the folder may have put it there, pointing at a file of this user's), and never
// waited on: only a regular file is written. A missing document is a new one.
std::variant<ExistingDocument, WriteFailure> open_existing(int folder, const std::string& name) {
  ExistingDocument document;
  struct stat seen {};
  if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return document;
    return system_failure(errno);
  }
  if (!S_ISREG(seen.st_mode)) return not_a_document(seen.st_mode);
  document.file = Descriptor(
      ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!document.file.valid()) {
    // A link put there since it was looked at.
    return errno == ELOOP ? not_a_document(S_IFLNK) : system_failure(errno);
  }
  if (::fstat(document.file.get(), &document.info) != 0) return system_failure(errno);
  if (!S_ISREG(document.info.st_mode)) return not_a_document(document.info.st_mode);
  return document;
}

// Gives the temporary file the document's owner and group, as far as we are allowed to; whether
// it now has both. (This comes first: a change of owner clears the set-id bits that the mode may
// carry.) A file system that keeps no owners shows the same ones for both files.
bool give_document_owner(const ExistingDocument& document, int temp) {
  (void)!::fchown(temp, document.info.st_uid, document.info.st_gid);
  struct stat given {};
  return ::fstat(temp, &given) == 0 && given.st_uid == document.info.st_uid &&
         given.st_gid == document.info.st_gid;
}

// Gives the temporary file, once it has the document's owner and group, what else decides who may
// read the document: extended attributes (the access list among them) and permission bits. Never
// more access than the document gives: without its access list, only the owner's bits can be
// trusted to mean the same. A file system that keeps no permission bits is not an error: the
// temporary file then stays the owner's alone.
std::optional<WriteFailure> give_document_access(const ExistingDocument& document, int temp,
                                                 const FileModes& modes) {
  mode_t mode = document.info.st_mode & 07777;
  if (copy_extended_attributes(document.file.get(), temp) == AccessListCopy::Lost) mode &= 0700;
  if (int code = modes.set(temp, mode)) {
    if (code != ENOSYS && code != EOPNOTSUPP && code != EPERM) return system_failure(code);
  }
  return std::nullopt;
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

// The advisory lock that another program writing the same document in place takes too (two users
// saving one shared document), so that their bytes never mix. A file system without such locks
// goes on without.
int lock_document(int fd) {
  const auto until = std::chrono::steady_clock::now() + kMostLockWait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= until) return EWOULDBLOCK;
    std::this_thread::sleep_for(kLockRetry);
  }
}

// The rename's fallback: the bytes of the temporary file (open as `written`) go over the document
// in place. Until the document is cut to its new size nothing is lost by a failure, since the
// page still has the new content: the temporary file goes. From then on it is the only whole copy
// of the new bytes: it is removed only once the document holds all of them on disk, and a failure
// names it.
std::optional<WriteFailure> write_in_place(int folder, const std::filesystem::path& folder_path,
                                           TemporaryFile& temp, const Descriptor& written,
                                           Descriptor& document) {
  const auto untouched = [&](int code) {
    remove_temporary(folder, temp);
    return system_failure(code);
  };
  const std::filesystem::path temp_path = folder_path / temp.name;
  const auto kept = [&temp_path](int code) {
    return WriteFailure{WriteFailureKind::System,
                        std::system_category().message(code) +
                            " ; le nouveau contenu est conservé dans \u00ab " +
                            temp_path.native() + " \u00bb"};
  };
  struct stat info {};
  if (::fstat(written.get(), &info) != 0) return untouched(errno);
  if (int failed = lock_document(document.get())) return untouched(failed);
  struct stat before {};
  if (::fstat(document.get(), &before) != 0) return untouched(errno);
  if (int failed = reserve_room(document.get(), info.st_size)) {
    // Room taken beyond the document's end before the disk ran out goes back.
    (void)!::ftruncate(document.get(), before.st_size);
    return untouched(failed);
  }
  if (::ftruncate(document.get(), info.st_size) != 0) return untouched(errno);
  if (::lseek(document.get(), 0, SEEK_SET) != 0) return kept(errno);
  if (int failed = copy_from_start(written.get(), document.get())) return kept(failed);
  // Closing the document also lets the next writer in place have its turn.
  if (int failed = flush_and_close(document)) return kept(failed);
  remove_temporary(folder, temp);
  (void)flush_open_folder(folder);
  return std::nullopt;
}

std::optional<WriteFailure> replace(const std::filesystem::path& target,
                                    const BytesWriter& write_bytes, const FileModes& modes) {
  const auto lock = document_locks().lock_for(target);
  std::lock_guard turn(*lock);

  const std::filesystem::path folder_path =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const Descriptor folder = open_folder_without_links(folder_path);
  if (!folder.valid()) {
    if (errno == ELOOP) return WriteFailure{WriteFailureKind::System, link_on_the_way().text};
    return system_failure(errno);
  }
  const std::string document_name = target.filename().string();
  auto opened = open_existing(folder.get(), document_name);
  if (auto* refused = std::get_if<WriteFailure>(&opened)) return *refused;
  auto& document = std::get<ExistingDocument>(opened);

  const TemporaryNaming naming = [&document_name](std::string_view unique, std::size_t name_max) {
    return temporary_name(document_name, unique, name_max);
  };
  TemporaryFile temp;
  // The owner's alone until it is given the document's access: the new bytes are never more
  // open than the document. A new document gets what any new file gets.
  const mode_t first_mode = document.file.valid() ? 0600 : 0666;
  if (int code = open_temporary(folder.get(), naming, first_mode, temp)) {
    return system_failure(code);
  }

  // A document whose owner or group this user may not give to a new file (another user's
  // document in a folder this user may write) is written in place: replaced, it would become
  // this user's, its owner could lose access to it and this user's group gain it. Its temporary
  // file then stays this user's alone.
  const bool owner_kept = document.file.valid() && give_document_owner(document, temp.file.get());
  std::optional<WriteFailure> failed;
  if (owner_kept) failed = give_document_access(document, temp.file.get(), modes);
  if (!failed) failed = write_bytes(temp.file.get());
  if (!failed) {
    if (int code = flush_to_disk(temp.file.get())) failed = system_failure(code);
  }
  if (!failed) {
    if (int code = name_temporary(folder.get(), naming, temp)) failed = system_failure(code);
  }
  // The new bytes stay readable for a write in place after the temporary file is closed.
  Descriptor written(failed ? -1 : ::dup(temp.file.get()));
  if (!failed && !written.valid()) failed = system_failure(errno);
  if (!failed) {
    if (int code = temp.file.close()) failed = system_failure(code);
  }
  if (failed) {
    remove_temporary(folder.get(), temp);
    return failed;
  }

  if (document.file.valid() && !owner_kept) {
    return write_in_place(folder.get(), folder_path, temp, written, document.file);
  }
  if (::renameat(folder.get(), temp.name.c_str(), folder.get(), document_name.c_str()) == 0) {
    // The document is in place; a folder that could not be flushed changes nothing for its reader.
    (void)flush_open_folder(folder.get());
    return std::nullopt;
  }
  // A bind-mounted document, another user's document in a sticky folder. Without a document
  // there is nothing to write in place.
  if (!document.file.valid()) {
    const int code = errno;
    remove_temporary(folder.get(), temp);
    return system_failure(code);
  }
  return write_in_place(folder.get(), folder_path, temp, written, document.file);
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

int FileModes::set(int fd, mode_t mode) const { return ::fchmod(fd, mode) == 0 ? 0 : errno; }

Status write_atomically(const std::filesystem::path& target, std::string_view bytes,
                        const FileModes& modes) {
  const auto failed = replace(target, [bytes](int fd) -> std::optional<WriteFailure> {
    if (int code = write_all(fd, bytes)) return system_failure(code);
    return std::nullopt;
  }, modes);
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
  }, FileModes{});
}

}  // namespace qora::files
