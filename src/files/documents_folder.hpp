#pragma once
// Where the save dialog starts: the user's Documents folder, as the desktop names it
// (XDG_DOCUMENTS_DIR, from the environment or from "user-dirs.dirs"), else "Documents" in the
// home folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qora::files {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folder that the desktop calls Documents, whether or not it exists; nothing without a home.
// `user_dirs` is the text of "user-dirs.dirs" when it could be read.
std::optional<std::filesystem::path> documents_folder_for(
    const EnvironmentLookup& environment, const std::optional<std::string>& user_dirs);

// The Documents folder of this process's user when it exists as a folder.
std::optional<std::filesystem::path> existing_documents_folder();

}  // namespace qora::files
