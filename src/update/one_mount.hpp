#pragma once
// An install moves, and later removes, folders that may hold a mount: offline pages kept on
// another disk, or bind-mounted into the resource folder. What lies on that mount is the user's,
// beyond the prefix. The folders an install moves are searched for mounts before anything moves,
// and its unpacking folders are removed without ever entering one, as `rm --one-file-system`
// does. Links are never followed.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "util/result.hpp"

namespace qora::update {

// The mount that `path` itself lies on (a link is not followed): the mount's id, which tells
// bind mounts of one disk apart, or the device where the system gives no id.
std::optional<std::uint64_t> mount_of(const std::filesystem::path& path);

// Fails, naming it, at the first place at or under `path` that lies on another mount than
// `mount`, or at a folder there that cannot be read to tell. Nothing at `path` holds no mount.
Status check_nothing_mounted(const std::filesystem::path& path, std::uint64_t mount);

// Removes the folder `path` and what it holds on its own mount, giving each folder its owner's
// writing first (a read-only folder's entries cannot be removed otherwise). Another mount met
// inside stays, with the folders on the way to it.
void remove_on_its_mount(const std::filesystem::path& path);

}  // namespace qora::update
