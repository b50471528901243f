#include "files/document_attributes.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qora::files {
namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The attribute's names, each ending with a NUL; nothing when they cannot be listed.
std::optional<std::string> attribute_names(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      // A file system without extended attributes has none to give.
      return errno == ENOTSUP ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: the list grew meanwhile
  }
}

std::optional<std::vector<char>> attribute_value(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

}  // namespace

AccessListCopy copy_extended_attributes(int from, int to) {
  const std::optional<std::string> names = attribute_names(from);
  // Unlisted attributes may hold an access list: count it as lost.
  bool has_list = !names.has_value();
  bool list_copied = false;
  const std::string listed = names.value_or("");
  for (std::string_view rest = listed; !rest.empty();) {
    const std::string name(rest.substr(0, rest.find('\0')));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    if (name.empty()) continue;
    const bool is_list = name == kAccessList;
    has_list = has_list || is_list;
    const auto value = attribute_value(from, name.c_str());
    if (!value) continue;
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) == 0) {
      list_copied = list_copied || is_list;
    }
  }
  if (list_copied) return AccessListCopy::Copied;
  // The folder's default list, which the new file took at its creation, would give access the
  // document does not give.
  (void)::fremovexattr(to, kAccessList);
  return has_list ? AccessListCopy::Lost : AccessListCopy::None;
}

}  // namespace qora::files
