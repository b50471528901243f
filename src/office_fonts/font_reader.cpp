/*
 * Reads a font file's family names, weight and style from its sfnt tables. read_font_file checks
 * that the path is a regular file. read_font walks the header and the table directory, then the
 * name and OS/2 tables, each fetched by read_at within the file's size. read_name_string keeps the
 * best-ranked readable name record. A failed read of any table the reader asks for yields no face
 * at all.
 */
#include "office_fonts/font_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "util/file_descriptor.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace qora::office_fonts {
namespace {

// These limits bound what a file can make the reader allocate: at most 200 directory entries and a
// 1 MiB name table; only the first 64 bytes of OS/2 are read.
constexpr std::uint16_t kFamilyNameId = 1;
constexpr std::uint16_t kTypographicFamilyNameId = 16;
constexpr std::uint64_t kMinTables = 1;
constexpr std::uint64_t kMaxTables = 200;
constexpr std::uint64_t kMaxNameTable = 1024 * 1024;
constexpr std::uint64_t kOs2Read = 64;
constexpr std::uint16_t kWindowsUsEnglish = 1033;

std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return (std::uint32_t{u16_at(bytes, at)} << 16) | u16_at(bytes, at + 2);
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// An odd last byte is dropped; a surrogate without its partner becomes U+FFFD.
std::string utf16be_to_utf8(std::string_view bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = u16_at(bytes, 2 * i);
    // A high unit pairs only when a low unit follows: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600, and i skips the low unit.
    if (is_high_surrogate(unit) && i + 1 < units && is_low_surrogate(u16_at(bytes, 2 * i + 2))) {
      const char32_t low = u16_at(bytes, 2 * (i + 1));
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_utf8(out, kReplacementCharacter);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) append_utf8(out, static_cast<unsigned char>(byte));
  return out;
}

enum class Encoding { Utf16be, Latin1 };
struct Decoding {
  Encoding encoding;
  int rank;  // lower is preferred
};

std::optional<Decoding> decoding_of(std::uint16_t platform, std::uint16_t encoding,
                                    std::uint16_t language) {
  // Rank 0 goes to Unicode-platform records and Windows US English, 1 to other Windows languages,
  // and 2 to Macintosh Roman records, which are read as Latin-1.
  if (platform == 0) return Decoding{Encoding::Utf16be, 0};
  if (platform == 3 && (encoding == 1 || encoding == 10)) {
    return Decoding{Encoding::Utf16be, language == kWindowsUsEnglish ? 0 : 1};
  }
  if (platform == 1 && encoding == 0) return Decoding{Encoding::Latin1, 2};
  return std::nullopt;  // symbol fonts and the other platforms carry no readable family name
}

struct TableRecord {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool present = false;
};

}  // namespace

// Fails rather than reading short: checking length against max - offset keeps offset + length from
// overflowing, and the range must lie within the file's current size.
std::optional<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t length) {
  constexpr auto kMaxPosition = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kMaxPosition || length > kMaxPosition - offset) return std::nullopt;
  // The size is asked first, so that a length taken from a hostile file never makes room for
  // bytes the file does not have.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  if (offset + length > static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0))) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t total = 0;
  // pread may return fewer bytes than asked, so the loop continues from total; EINTR retries the
  // same position.
  while (total < bytes.size()) {
    const ssize_t got =
        ::pread(fd, bytes.data() + total, bytes.size() - total, static_cast<off_t>(offset + total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;  // an error, or the file shrank meanwhile
    total += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::optional<std::string> read_name_string(std::string_view table, std::uint16_t name_id) {
  if (table.size() < 6) return std::nullopt;
  const std::size_t count = u16_at(table, 2);
  const std::size_t storage = u16_at(table, 4);
  // After the 6-byte header (record count at byte 2, storage offset at byte 4) come 12-byte
  // records; a count larger than the table holds is cut, so a 30-byte table gives (30 - 6) / 12 =
  // 2.
  const std::size_t records = std::min(count, (table.size() - 6) / 12);
  std::optional<std::string> best;
  int best_rank = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t record = 6 + i * 12;
    // Record fields: platform, encoding and language first, then the name id at 6, the length at 8
    // and the offset at 10.
    if (u16_at(table, record + 6) != name_id) continue;
    const auto decoding =
        decoding_of(u16_at(table, record), u16_at(table, record + 2), u16_at(table, record + 4));
    // At equal rank the earlier record stays.
    if (!decoding || decoding->rank >= best_rank) continue;
    const std::size_t length = u16_at(table, record + 8);
    const std::size_t start = storage + u16_at(table, record + 10);
    if (start > table.size() || length > table.size() - start) continue;
    const std::string_view raw = table.substr(start, length);
    const std::string text =
        decoding->encoding == Encoding::Utf16be ? utf16be_to_utf8(raw) : latin1_to_utf8(raw);
    const std::string_view trimmed = trim_white_space(text);
    // A name that is only white space is passed over, so a lower-ranked record can still supply
    // the family.
    if (trimmed.empty()) continue;
    best = std::string(trimmed);
    best_rank = decoding->rank;
  }
  return best;
}

std::optional<FontFace> read_font(int fd, const std::filesystem::path& path) {
  const auto header = read_at(fd, 0, 12);
  if (!header) return std::nullopt;
  std::uint64_t font_offset = 0;
  if (header->starts_with("ttcf")) {
    // Only the first font of a collection is indexed.
    const auto first = read_at(fd, 12, 4);
    if (!first) return std::nullopt;
    font_offset = u32_at(*first, 0);
  }

  const auto offset_table = read_at(fd, font_offset, 12);
  if (!offset_table) return std::nullopt;
  const std::uint64_t table_count = u16_at(*offset_table, 4);
  // With 1 to 200 tables, the directory read is at most 3200 bytes.
  if (table_count < kMinTables || table_count > kMaxTables) return std::nullopt;
  const auto records = read_at(fd, font_offset + 12, table_count * 16);
  if (!records) return std::nullopt;

  TableRecord name;
  TableRecord os2;
  for (std::size_t i = 0; i < table_count; ++i) {
    const std::string_view record = std::string_view(*records).substr(i * 16, 16);
    // Each 16-byte directory entry holds the tag first, the table's offset at byte 8 and its
    // length at byte 12; a repeated tag keeps its last entry.
    const TableRecord found{u32_at(record, 8), u32_at(record, 12), true};
    if (record.starts_with("name")) name = found;
    if (record.starts_with("OS/2")) os2 = found;
  }
  if (!name.present || name.length > kMaxNameTable) return std::nullopt;

  const auto name_table = read_at(fd, name.offset, name.length);
  if (!name_table) return std::nullopt;
  FontFace face;
  face.file_path = path;
  auto legacy_family = read_name_string(*name_table, kFamilyNameId);
  if (!legacy_family) return std::nullopt;
  face.legacy_family = std::move(*legacy_family);
  face.family =
      read_name_string(*name_table, kTypographicFamilyNameId).value_or(face.legacy_family);

  // Without an OS/2 table of at least 64 bytes, the weight and style fields stay as constructed; a
  // present table that cannot be read drops the whole font.
  if (os2.present && os2.length >= kOs2Read) {
    const auto table = read_at(fd, os2.offset, kOs2Read);
    if (!table) return std::nullopt;
    // The weight at byte 4 is clamped, so 0 becomes 100 and 950 becomes 900; bits 0 and 5 of the
    // selection at byte 62 give italic and bold.
    face.weight = std::clamp<std::uint16_t>(u16_at(*table, 4), 100, 900);
    const std::uint16_t selection = u16_at(*table, 62);
    face.italic = (selection & 0x01) != 0;
    face.bold = (selection & 0x20) != 0;
  }
  return face;
}

std::optional<FontFace> read_font_file(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe named like a font cannot hold the scheme handler; only regular
  // files are read.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return std::nullopt;
  struct stat info {};
  // A directory or device that opened still fails here, before any byte is read.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return read_font(file.get(), path);
}

}  // namespace qora::office_fonts
