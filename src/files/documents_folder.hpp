#pragma once
// Where the save dialog starts: the user's Documents folder, as the desktop names it.
#include <filesystem>
#include <optional>

#include "platform/platform.hpp"

namespace qora::files {

// The Documents folder of this user when it exists as a folder; nothing otherwise, and the
// dialog then starts where the desktop starts it.
std::optional<std::filesystem::path> existing_documents_folder(platform::App& app);

}  // namespace qora::files
