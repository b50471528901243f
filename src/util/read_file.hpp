#pragma once
// Reading a file without ever waiting on something that is not a file, and without ever holding
// more than a given limit. The path is opened once, without waiting (a named pipe or a device
// gives no data and may never end), and everything else is asked of that open descriptor: that it
// is a regular file (symbolic links are followed), and its size, which is checked before any byte
// is read. A read stops one byte past the limit, so a file that grows in between cannot slip
// through. Documents, the file registry, the settings and the seed file are all read this way.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "util/file_descriptor.hpp"
#include "util/result.hpp"

namespace qora {

// Why something that is not a regular file (`mode` as stat gives it) is neither read nor written,
// in the user's words: "c'est un tube nommé, pas un fichier ordinaire".
Error not_a_regular_file(mode_t mode);

struct TooLarge {
  bool operator==(const TooLarge&) const = default;
};

// A regular file, open for reading from its start, and the size it had when it was opened.
struct OpenedRegularFile {
  Descriptor file;
  std::uint64_t size = 0;
};

inline constexpr std::uint64_t kNoReadLimit = std::numeric_limits<std::uint64_t>::max() - 1;

// The opened file, TooLarge, or the reason it cannot be read: the system's description, or a
// French one when the path names something other than a regular file.
using RegularFileOpen = std::variant<OpenedRegularFile, TooLarge, Error>;
RegularFileOpen open_regular_file(const std::filesystem::path& path,
                                  std::uint64_t limit = kNoReadLimit);

// The same for a path whose links were resolved once: a link that stands on it now, where a folder
// or the file stood, is never followed (util/folder_without_links.hpp) and the file is refused.
RegularFileOpen open_regular_file_without_links(const std::filesystem::path& path,
                                                std::uint64_t limit = kNoReadLimit);

// The bytes, TooLarge, or the reason the file could not be read.
using FileRead = std::variant<std::string, TooLarge, Error>;

// The rest of an open file's bytes, up to the limit; `announced_size` is the size it had when it
// was opened, the room made at first.
FileRead read_open_file(int fd, std::uint64_t announced_size, std::uint64_t limit);

FileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit = kNoReadLimit);

// Far above any settings, seed or registry file the application writes or a user types (a few
// kilobytes; the registry of 400 documents stays under a few megabytes), and low enough that a
// wrong file in their place costs neither the memory nor the time of a start.
inline constexpr std::uint64_t kMaxConfigurationFileBytes = 16 * 1024 * 1024;

// A small configuration file's bytes, or nothing when it cannot be read: missing, not a regular
// file (a folder, a named pipe, a device), larger than kMaxConfigurationFileBytes, or any error.
std::optional<std::string> read_configuration_file(const std::filesystem::path& path);

}  // namespace qora
