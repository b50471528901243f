#pragma once
// A file that the application rewrites whole ("fichiers.json", "desktop-settings.json") but could
// not read as it expects is still the user's data: it may have been edited by hand, or written by
// another version. The application starts from an empty state without it, and sets it aside
// before the first write that would replace it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.hpp"

namespace qora {

// The name a file that could not be read is kept under: "<name>.illisible-<UTC time>" beside it,
// the time as 20261212T225108Z; `attempt` 1 gives that name, later attempts add "-2", "-3"...
std::filesystem::path unreadable_copy_path(const std::filesystem::path& target,
                                           std::chrono::system_clock::time_point now,
                                           unsigned attempt = 1);

// Called just before `target` is replaced. When a regular file is there that cannot be read (one
// beyond kMaxConfigurationFileBytes included), or whose bytes `readable` refuses, it is renamed to
// its `unreadable_copy_path` (never over an earlier copy) and one line naming the copy goes to the
// standard error stream. Nothing at `target`, a readable file, or anything else than a regular file
// (a folder, a link: replacing it loses no bytes of the user's) is left alone. An error means the
// file is still there and must not be written over.
Status set_aside_unreadable(const std::filesystem::path& target,
                            const std::function<bool(std::string_view)>& readable,
                            std::chrono::system_clock::time_point now =
                                std::chrono::system_clock::now());

}  // namespace qora
