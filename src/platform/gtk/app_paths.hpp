#pragma once
// Where the application finds its shipped resources.
#include <filesystem>

namespace qora::gtk {

// The resources sit beside the program's folder: <exe dir>/../share/qora-vantrel. The same
// layout serves an installed prefix and a build tree (<build>/bin beside <build>/share).
std::filesystem::path resource_dir_for(const std::filesystem::path& executable);

// The prefix's icon themes, beside the resources: <exe dir>/../share/icons.
std::filesystem::path icon_dir_for(const std::filesystem::path& executable);

// The running program, as the kernel names it.
std::filesystem::path current_executable();

}  // namespace qora::gtk
