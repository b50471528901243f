/*
 * Opens a path once without blocking and asks the open descriptor alone for its type and size.
 * read_regular_file chains open_regular_file and read_open_file. The variant without links reaches
 * the parent through open_folder_without_links and opens the last name without following a link.
 * Each result is a variant: bytes or an open file, TooLarge, or an Error carrying the system's
 * message or a French text for something that is not a regular file.
 */
#include "util/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "util/folder_without_links.hpp"

namespace qora {
namespace {

// The errno's standard description becomes the error text.
Error system_error_text(int code) { return error(std::system_category().message(code)); }

}  // namespace

// Each test matches a different file type, so at most one overrides the default.
Error not_a_regular_file(mode_t mode) {
  std::string what = "autre chose qu'un fichier";
  if (S_ISDIR(mode)) what = "un dossier";
  if (S_ISLNK(mode)) what = "un lien symbolique";
  if (S_ISFIFO(mode)) what = "un tube nommé";
  if (S_ISCHR(mode) || S_ISBLK(mode)) what = "un périphérique";
  if (S_ISSOCK(mode)) what = "une prise de communication (socket)";
  return error("c'est " + what + ", pas un fichier ordinaire");
}

namespace {

// Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// What was opened, once it shows to be a regular file within the limit.
RegularFileOpen regular_file_of(Descriptor file, std::uint64_t limit) {
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_error_text(errno);
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(info.st_mode);
  // A negative size is taken as 0; a size equal to the limit passes.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return TooLarge{};
  return OpenedRegularFile{std::move(file), size};
}

}  // namespace

RegularFileOpen open_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  Descriptor file(::open(path.c_str(), kReadFlags));
  if (!file.valid()) return system_error_text(errno);
  return regular_file_of(std::move(file), limit);
}

RegularFileOpen open_regular_file_without_links(const std::filesystem::path& path,
                                                std::uint64_t limit) {
  const std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent and is looked up in the working folder.
  const Descriptor folder = open_folder_without_links(parent.empty() ? "." : parent);
  // ELOOP here means a link stood where a folder of the path stood.
  if (!folder.valid()) return errno == ELOOP ? link_on_the_way() : system_error_text(errno);
  // With O_NOFOLLOW, a link at the final name fails with ELOOP and is refused as a link.
  Descriptor file(::openat(folder.get(), path.filename().c_str(), kReadFlags | O_NOFOLLOW));
  if (!file.valid()) {
    return errno == ELOOP ? not_a_regular_file(S_IFLNK) : system_error_text(errno);
  }
  return regular_file_of(std::move(file), limit);
}

FileRead read_open_file(int fd, std::uint64_t announced_size, std::uint64_t limit) {
  // Room for the announced size and one byte more, which shows a file that grew meanwhile.
  std::string bytes;
  // limit + 1 cannot overflow, since kNoReadLimit is one below the largest value. With 100
  // announced bytes and a limit of 150, the room is 101; a file that grew fills it, the room grows
  // to min(202, 151), and 151 bytes filled give TooLarge.
  bytes.resize(static_cast<std::size_t>(std::min(announced_size, limit) + 1));
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total > limit) return TooLarge{};
      // Growth doubles the room but stops at limit + 1, the one byte that proves the limit was
      // passed.
      const std::uint64_t grown = std::min<std::uint64_t>(std::uint64_t{bytes.size()} * 2, limit + 1);
      bytes.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    // A read of 0 is the end of the file.
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  if (total > limit) return TooLarge{};
  // The room is cut back to the bytes read.
  bytes.resize(total);
  return bytes;
}

FileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
  // The size is checked against the limit at open time, before any byte is read.
  RegularFileOpen opened = open_regular_file(path, limit);
  if (auto* failure = std::get_if<Error>(&opened)) return std::move(*failure);
  if (std::holds_alternative<TooLarge>(opened)) return TooLarge{};
  const auto& file = std::get<OpenedRegularFile>(opened);
  return read_open_file(file.file.get(), file.size, limit);
}

std::optional<std::string> read_configuration_file(const std::filesystem::path& path) {
  // Every failure, TooLarge included, becomes nothing.
  FileRead read = read_regular_file(path, kMaxConfigurationFileBytes);
  if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
  return std::nullopt;
}

}  // namespace qora
