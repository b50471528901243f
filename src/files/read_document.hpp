#pragma once
// Opening and reading a document without ever holding more than a given limit, and without ever
// waiting on something that is not a file (the reading rules of util/read_file.hpp). An opened
// document keeps its descriptor in the form an answer's body takes, so that it can be streamed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "platform/platform.hpp"
#include "util/read_file.hpp"
#include "util/result.hpp"

namespace qora::files {

using qora::TooLarge;

// A regular file, open for reading from its start, and the size it had when it was opened.
struct OpenedDocument {
  std::shared_ptr<platform::OpenedFile> file;
  std::uint64_t size = 0;
};

// The opened file, TooLarge, or the reason it cannot be read: the system's description, or
// a French one when the path names something other than a regular file.
using DocumentOpen = std::variant<OpenedDocument, TooLarge, Error>;

DocumentOpen open_document(const std::filesystem::path& path, std::uint64_t limit = kNoReadLimit);

// The same for a registered document, whose path had its links resolved when it was registered:
// a link put on that path since, in place of a folder or of the document, is refused rather than
// followed.
DocumentOpen open_registered_document(const std::filesystem::path& path, std::uint64_t limit);

// The bytes, TooLarge, or the reason the file could not be read.
using DocumentRead = FileRead;

DocumentRead read_document(const std::filesystem::path& path, std::uint64_t limit = kNoReadLimit);

// The rest of an opened document's bytes, read up to the limit.
DocumentRead read_opened_document(const OpenedDocument& document, std::uint64_t limit);

}  // namespace qora::files
