#pragma once
// Root may read, write and enter whatever the permissions of a file forbid. A test of what a user
// meets in a folder of mode 0555 runs its work in a child process that keeps root's identity (so
// that it stays the owner of the test's files, wherever the build tree lies) but gives up the
// capabilities that override file permissions: from then on they apply to it as to any owner.
// Another user has nothing to give up.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace qora::testing {

// Call in a child process only. Nothing, or why the system refused.
inline std::optional<std::string> give_up_permission_override() {
  if (::geteuid() != 0) return std::nullopt;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return std::string("capget: ") + std::strerror(errno);
  }
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    const auto bit = 1u << (capability % 32);
    data[capability / 32].effective &= ~bit;
    data[capability / 32].permitted &= ~bit;
    data[capability / 32].inheritable &= ~bit;
  }
  if (::syscall(SYS_capset, &header, data) != 0) {
    return std::string("capset: ") + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace qora::testing
