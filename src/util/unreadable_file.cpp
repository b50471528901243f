#include "util/unreadable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "util/read_file.hpp"

namespace qora {
namespace {

// Enough for any number of copies made within one second; beyond it something else is wrong.
constexpr unsigned kMostAttempts = 100;

std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(text, length);
}

// Renames `from` to `to` unless something is at `to` already. Returns 0, or the error number
// (EEXIST when the name is taken).
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a second name, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

std::string quoted(const std::filesystem::path& path) {
  return "\u00ab " + path.native() + " \u00bb";
}

void log_line(const std::string& line) {
  // One write, so that the line never mixes with another thread's.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::filesystem::path unreadable_copy_path(const std::filesystem::path& target,
                                           std::chrono::system_clock::time_point now,
                                           unsigned attempt) {
  std::string name = target.filename().native() + ".illisible-" + utc_stamp(now);
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return target.parent_path() / name;
}

Status set_aside_unreadable(const std::filesystem::path& target,
                            const std::function<bool(std::string_view)>& readable,
                            std::chrono::system_clock::time_point now) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return success();
  const std::optional<std::string> text = read_configuration_file(target);
  if (text && readable(*text)) return success();

  int failure = EEXIST;
  for (unsigned attempt = 1; attempt <= kMostAttempts && failure == EEXIST; ++attempt) {
    const std::filesystem::path copy = unreadable_copy_path(target, now, attempt);
    failure = rename_without_replacing(target, copy);
    if (failure == 0) {
      log_line(quoted(target) + " \u00e9tait illisible : conserv\u00e9 sous " + quoted(copy) + "\n");
      return success();
    }
  }
  const std::string reason = std::strerror(failure);
  log_line(quoted(target) + " est illisible et n\u2019a pas pu \u00eatre mis de c\u00f4t\u00e9 (" +
           reason + ") : il n\u2019est pas remplac\u00e9\n");
  return error(reason);
}

}  // namespace qora
