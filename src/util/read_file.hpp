#pragma once
// Reading a small configuration file whole, with nothing between the caller and the system.
#include <filesystem>
#include <optional>
#include <string>

namespace qora {

// The file's bytes, or nothing when it cannot be read: any error, a folder in the file's place
// included, counts as a file that cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace qora
