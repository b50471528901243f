#include "files/write_atomically.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "files/path_locks.hpp"
#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"

namespace qora::files {
namespace {

// Enough to follow any sane chain of links; the kernel gives up at 40 as well.
constexpr int kMaxLinkHops = 40;

Status system_error_status(int code) { return error(std::system_category().message(code)); }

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

Status write_in_place(const std::filesystem::path& target, std::string_view bytes) {
  Descriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return system_error_status(errno);
  if (int failed = write_flush_and_close(file, bytes)) return system_error_status(failed);
  return success();
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".qora-tmp");
}

Status write_atomically(const std::filesystem::path& requested, std::string_view bytes) {
  const std::filesystem::path target = follow_links(requested);
  const auto lock = document_locks().lock_for(target);
  std::lock_guard turn(*lock);

  struct stat existing {};
  const std::optional<struct stat> before =
      ::stat(target.c_str(), &existing) == 0 ? std::optional(existing) : std::nullopt;

  const std::filesystem::path temp = temporary_path_for(target);
  // A leftover of an interrupted write, or anything planted under that name, goes first: the
  // temporary file is always a new file of our own.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return system_error_status(errno);
  Descriptor file(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return system_error_status(errno);

  int failed = 0;
  if (before) {
    // The document keeps who may read it, and its group where we are allowed to keep it.
    // (Owner first: a change of owner clears the set-id bits that the mode may carry.)
    (void)!::fchown(file.get(), before->st_uid, before->st_gid);
    if (::fchmod(file.get(), before->st_mode & 07777) != 0) failed = errno;
  }
  if (!failed) failed = write_flush_and_close(file, bytes);
  if (failed) {
    ::unlink(temp.c_str());
    return system_error_status(failed);
  }

  if (::rename(temp.c_str(), target.c_str()) == 0) {
    // The document is in place; a folder that could not be flushed changes nothing for its reader.
    (void)flush_folder(target.parent_path());
    return success();
  }
  ::unlink(temp.c_str());
  return write_in_place(target, bytes);
}

}  // namespace qora::files
