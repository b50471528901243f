#pragma once
// The file "fichiers.json": a compact JSON array of [token, path] pairs, oldest first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.hpp"

namespace qora::files {

// The entries of the registry text, in file order and unchanged, except that an entry whose path
// is not absolute is dropped; nothing when the text is anything but one array of two-string
// arrays (surrounding white space allowed).
std::optional<std::vector<FileEntry>> decode_registry(std::string_view text);

// The same, with the empty list for a malformed text.
std::vector<FileEntry> parse_registry(std::string_view text);

// The compact form written to disk. An entry whose path is not valid UTF-8 cannot be written as
// a JSON string and is left out of the file (it stays registered for this run).
std::string serialize_registry(const std::vector<FileEntry>& entries);

// Rewrites the registry file whole, through a temporary file of its own and a rename, so that
// a crash mid-write never costs the tokens already stored. A file there that is no registry is
// first kept aside ("fichiers.json.illisible-<UTC time>"); when it cannot be, nothing is written.
// Failures are ignored: the registry in memory stays right and the next registration writes again.
void write_registry(const std::filesystem::path& registry_path,
                    const std::vector<FileEntry>& entries);

}  // namespace qora::files
