#pragma once
// Reading a whole file into memory without ever holding more than a given limit: the size is
// checked before reading, and the read itself stops one byte past the limit, so a file that
// grows in between cannot slip through.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>

#include "util/result.hpp"

namespace qora::files {

struct TooLarge {
  bool operator==(const TooLarge&) const = default;
};

// The bytes, TooLarge, or the system's description of why the file could not be read.
using DocumentRead = std::variant<std::string, TooLarge, Error>;

DocumentRead read_document(const std::filesystem::path& path,
                           std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - 1);

}  // namespace qora::files
