#include "files/resolved_path.hpp"

#include <system_error>

#include "files/path_text.hpp"

namespace qora::files {
namespace {

// Enough to follow any sane chain of links; the kernel gives up at 40 as well.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::filesystem::path resolve_links(const std::filesystem::path& given) {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::absolute(given, failed);
  if (failed) return lexically_normal_path(given);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, failed);
    if (failed) return lexically_normal_path(path);
    resolved = lexically_normal_path(resolved);
    // Only a last link that points at nothing yet is left unresolved.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(resolved, failed))) {
      return resolved;
    }
    const std::filesystem::path link = std::filesystem::read_symlink(resolved, failed);
    if (failed) return resolved;
    path = link.is_absolute() ? link : resolved.parent_path() / link;
  }
  return lexically_normal_path(path);
}

}  // namespace qora::files
