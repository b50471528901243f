/*
 * Derives the resource and icon folders from the executable's location, and reads that location
 * from the kernel.
 */
#include "platform/gtk/app_paths.hpp"

#include <system_error>

namespace qora::gtk {

std::filesystem::path resource_dir_for(const std::filesystem::path& executable) {
  return (executable.parent_path() / ".." / "share" / "qora-vantrel").lexically_normal();
}

std::filesystem::path icon_dir_for(const std::filesystem::path& executable) {
  return (executable.parent_path() / ".." / "share" / "icons").lexically_normal();
}

std::filesystem::path current_executable() {
  std::error_code ignored;
  // On failure the error is dropped and the path comes back empty.
  return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

}  // namespace qora::gtk
