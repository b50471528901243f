#pragma once
// The names and extensions that a page proposes to the open and save dialogs, cleaned before any
// dialog sees them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qora::files {

// The longest proposed file name kept, in bytes of UTF-8, its extension included: the longest
// name a folder holds on Linux's file systems (NAME_MAX), whatever the characters' sizes.
inline constexpr std::size_t kMaxNameBytes = 255;

// The characters of `text` that may appear in a file name, as many as fit in `max_bytes` bytes of
// UTF-8, a character never cut: control characters and " * / : < > ? \ | are left out and use
// no room.
std::string sanitize_file_name(std::string_view text, std::size_t max_bytes);

// `text` without its leading and trailing dots.
std::string trim_dots(std::string_view text);

// The comma-separated extensions of an "ext" value, trimmed, without leading dots and in lower
// case; only items of 1 to 10 ASCII letters or digits are kept, duplicates included.
std::vector<std::string> parse_extensions(std::string_view text);

// The name offered by the save dialog for the page's proposal: cleaned, trimmed of white space
// and dots at both ends, or "document" when nothing is left.
std::string proposed_save_name(std::string_view proposal);

// The text after the last "." of a file name that is not its first character.
std::optional<std::string> name_extension(std::string_view name);

// A file name for the "X-QORA-Nom" header, in the form-urlencoded byte serialization: ASCII
// letters, digits and * - . _ stay, a space becomes "+", every other byte "%XX".
std::string form_urlencode_name(std::string_view name);

}  // namespace qora::files
