#include "files/read_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "util/file_descriptor.hpp"

namespace qora::files {
namespace {

Error system_error_text(int code) { return error(std::system_category().message(code)); }

}  // namespace

DocumentRead read_document(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return system_error_text(errno);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return TooLarge{};

  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return system_error_text(errno);

  // Room for the announced size and one byte more, which shows a file that grew meanwhile.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size + 1));
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (total > limit) return TooLarge{};
      const std::uint64_t grown = std::min<std::uint64_t>(std::uint64_t{bytes.size()} * 2, limit + 1);
      bytes.resize(static_cast<std::size_t>(grown));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + total, bytes.size() - total);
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

}  // namespace qora::files
