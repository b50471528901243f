#pragma once
// A test that mounts file systems (a small tmpfs, a file bind-mounted over itself) does it in a
// child process with a mount namespace of its own: the mounts never reach the machine and go
// when the child ends. As root the namespace is made directly; otherwise inside a user namespace
// of its own where the caller is root.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace qora::testing {

namespace detail {
inline bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}
}  // namespace detail

// Call in a child process only. Nothing when the process now has mounts of its own that do not
// propagate anywhere; otherwise why the system refused.
inline std::optional<std::string> enter_private_mounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string direct = std::strerror(errno);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return "unshare(CLONE_NEWNS): " + direct +
             "; unshare(CLONE_NEWUSER | CLONE_NEWNS): " + std::strerror(errno);
    }
    if (!detail::write_proc("/proc/self/setgroups", "deny") ||
        !detail::write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !detail::write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("user namespace maps: ") + std::strerror(errno);
    }
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making the mounts private: ") + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace qora::testing
