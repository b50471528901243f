#pragma once
// Replacing a file so that a crash or a power cut leaves either the old bytes or the new ones
// under its name, never a torn or empty file.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace qora {

// Writes `bytes` to `temp` (created or truncated), flushes it to disk, renames it onto `target`
// and flushes the directory that holds `target`, so that the new name survives a crash too.
// `temp` must sit in the same directory as `target` for the rename to replace in one step.
// On failure returns `failure_text` and leaves `temp` where it is (written or not). `target`
// keeps its previous content, except when only the final directory flush failed: the new content
// is then in place but not known to be on disk, and the failure is reported all the same.
Status replace_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                            std::string_view bytes, std::string_view failure_text);

}  // namespace qora
