#pragma once
// Opening and reading a document without ever holding more than a given limit, and without ever
// waiting on something that is not a file. The path is opened once, without waiting (a named
// pipe or a device gives no data and may never end), and everything else is asked of that open
// descriptor: that it is a regular file, and its size, which is checked before any byte is read.
// A read stops one byte past the limit, so a file that grows in between cannot slip through.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <variant>

#include "platform/platform.hpp"
#include "util/result.hpp"

namespace qora::files {

struct TooLarge {
  bool operator==(const TooLarge&) const = default;
};

// A regular file, open for reading from its start, and the size it had when it was opened.
struct OpenedDocument {
  std::shared_ptr<platform::OpenedFile> file;
  std::uint64_t size = 0;
};

// The opened file, TooLarge, or the reason it cannot be read: the system's description, or
// a French one when the path names something other than a regular file.
using DocumentOpen = std::variant<OpenedDocument, TooLarge, Error>;

DocumentOpen open_document(const std::filesystem::path& path,
                           std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - 1);

// The bytes, TooLarge, or the reason the file could not be read.
using DocumentRead = std::variant<std::string, TooLarge, Error>;

DocumentRead read_document(const std::filesystem::path& path,
                           std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - 1);

// The rest of an opened document's bytes, read up to the limit.
DocumentRead read_opened_document(const OpenedDocument& document, std::uint64_t limit);

}  // namespace qora::files
