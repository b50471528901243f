#include "files/read_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace qora::files {
namespace {

Error system_error_text(int code) { return error(std::system_category().message(code)); }

// Why something that is not a regular file is not read, in the user's words.
Error not_a_file(mode_t mode) {
  std::string what = "autre chose qu'un fichier";
  if (S_ISDIR(mode)) what = "un dossier";
  if (S_ISFIFO(mode)) what = "un tube nommé";
  if (S_ISCHR(mode) || S_ISBLK(mode)) what = "un périphérique";
  if (S_ISSOCK(mode)) what = "une prise de communication (socket)";
  return error("c'est " + what + ", pas un fichier ordinaire");
}

}  // namespace

DocumentOpen open_document(const std::filesystem::path& path, std::uint64_t limit) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return system_error_text(errno);
  auto file = std::make_shared<platform::OpenedFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_error_text(errno);
  if (!S_ISREG(info.st_mode)) return not_a_file(info.st_mode);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return TooLarge{};
  return OpenedDocument{std::move(file), size};
}

DocumentRead read_opened_document(const OpenedDocument& document, std::uint64_t limit) {
  // Room for the announced size and one byte more, which shows a file that grew meanwhile.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(std::min(document.size, limit) + 1));
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total > limit) return TooLarge{};
      const std::uint64_t grown = std::min<std::uint64_t>(std::uint64_t{bytes.size()} * 2, limit + 1);
      bytes.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(document.file->fd(), bytes.data() + total, bytes.size() - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  if (total > limit) return TooLarge{};
  bytes.resize(total);
  return bytes;
}

DocumentRead read_document(const std::filesystem::path& path, std::uint64_t limit) {
  DocumentOpen opened = open_document(path, limit);
  if (auto* failure = std::get_if<Error>(&opened)) return std::move(*failure);
  if (std::holds_alternative<TooLarge>(opened)) return TooLarge{};
  return read_opened_document(std::get<OpenedDocument>(opened), limit);
}

}  // namespace qora::files
