#pragma once
// Reading the family name, weight and style of one font from the few small pieces of its file
// that hold them (header, table records, "name" table, OS/2 table), by positioned exact reads.
// A font file is outside input: every offset and length it gives is checked against the file
// before anything is read, in 64-bit arithmetic, and a malformed file is simply not a font.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {

// Exactly `length` bytes from `offset` of the open file, or nothing when the file is shorter or
// cannot be read.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t length);

// The best text of the name table for a name ID: Unicode and Windows US English records first,
// then other Windows languages, then Macintosh Roman; white space trimmed; empty texts ignored.
std::optional<std::string> read_name_string(std::string_view name_table, std::uint16_t name_id);

// The font of an open font file (a collection gives its first font), or nothing.
std::optional<FontFace> read_font(int fd, const std::filesystem::path& path);

// The font of a file path: opened without waiting on anything but a regular file, and closed
// in every case.
std::optional<FontFace> read_font_file(const std::filesystem::path& path);

}  // namespace qora::office_fonts
