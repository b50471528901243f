#pragma once
// The names that an open folder holds, read through its descriptor, so that they are those of the
// folder that the caller checked and works in, whatever its path names by then.
#include <optional>
#include <string>
#include <vector>

namespace qora {

// The names in the folder open as `folder` (an O_PATH descriptor will do), without "." and "..";
// nothing, with errno set, when it cannot be read.
std::optional<std::vector<std::string>> names_in_folder(int folder);

}  // namespace qora
