#pragma once
// Reaching a folder by a path relative to a folder already open, without ever passing through a
// symbolic link and without ever leaving that folder: each name is opened in the folder before
// it, a link refused, so a link put anywhere on the way, even while the walk runs, stops it.
#include <filesystem>

#include "util/file_descriptor.hpp"

namespace qora {

struct FolderBeneath {
  // The folder reached, open as O_PATH (good for the *at calls and fstat), or invalid.
  Descriptor folder{-1};
  // Why it was not reached: the errno of the name that stopped the walk, ELOOP when that name is
  // a link, EINVAL for an absolute path or a name "." or "..".
  int error = 0;
};

// The folder `relative` names under the open folder `base`; an empty path names `base` itself.
// With `make`, the folders missing on the way are made (mode 0777 less the umask).
FolderBeneath open_folder_beneath(int base, const std::filesystem::path& relative,
                                  bool make = false);

}  // namespace qora
