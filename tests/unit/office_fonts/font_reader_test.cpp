/*
 * Tests the font reader at three levels. read_name_string picks one name from a raw "name" table,
 * read_at reads exact byte ranges from a descriptor, and read_font and read_font_file turn a whole
 * file into a FontFace. Helpers build name tables record by record in the OpenType layout and
 * write arbitrary bytes to temporary files. Malformed fonts therefore go through the same
 * descriptor path as fixture fonts. Each case checks what is read and that nothing outside the
 * given bytes is used.
 */
#include "office_fonts/font_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "fixture_fonts.hpp"

using namespace qora::office_fonts;
using namespace qora::test_fonts;

namespace {

// One name record: the platform, encoding, language and name IDs as stored in the table, and the
// string's raw bytes.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t name_id;
  std::string bytes;
};

// Each UTF-16 unit is written high byte first, so u"A" becomes the two bytes 0x00 0x41.
std::string utf16be(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
  }
  return out;
}

// A "name" table holding the records' strings one after the other in its storage.
std::string name_table(const std::vector<NameRecord>& records) {
  // A 6-byte header (format left 0, record count, storage offset) followed by 12 bytes per record.
  // With two records the table is 30 bytes, and storage starts at byte 30.
  std::string table(6 + 12 * records.size(), '\0');
  put_u16(table, 2, static_cast<std::uint16_t>(records.size()));
  put_u16(table, 4, static_cast<std::uint16_t>(table.size()));
  std::string storage;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    std::size_t at = 6 + 12 * i;
    for (std::uint16_t value :
         {r.platform, r.encoding, r.language, r.name_id, static_cast<std::uint16_t>(r.bytes.size()),
          static_cast<std::uint16_t>(storage.size())}) {
      put_u16(table, at, value);
      at += 2;
    }
    storage += r.bytes;
  }
  return table + storage;
}

// Platform 3 with encoding 1 is Windows Unicode BMP. Language 1033 is US English, and name ID 1 is
// the font family.
NameRecord windows(std::u16string_view text, std::uint16_t language = 1033, std::uint16_t id = 1) {
  return {3, 1, language, id, utf16be(text)};
}
// Platform 1 with encoding 0 is Mac Roman, whose bytes the reader decodes as ISO 8859-1.
NameRecord mac(std::string latin1, std::uint16_t id = 1) {
  return {1, 0, 0, id, std::move(latin1)};
}
// Platform 0 with encoding 3 is Unicode BMP, with no language.
NameRecord unicode(std::u16string_view text) { return {0, 3, 0, 1, utf16be(text)}; }

// The file holds the given bytes and is opened read-only. The destructor closes it and deletes it.
// The process id plus a running count makes each name unique across and within processes.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("font-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    write_bytes(path_, bytes);
    fd_ = ::open(path_.c_str(), O_RDONLY);
  }
  ~TempFile() {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  std::filesystem::path path_;
  int fd_;
};

// The bytes go through read_font with a real descriptor and path, as a font file on disk would.
std::optional<FontFace> read_bytes_as_font(std::string_view bytes) {
  TempFile file(bytes);
  return read_font(file.fd(), file.path());
}

}  // namespace

TEST(ReadNameString, RanksRecordsByPlatformAndLanguage) {
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    std::optional<std::string> expected;
  };
  // Windows US English and the Unicode platform rank first, other Windows languages next and Mac
  // Roman last. Among equal ranks the earliest record wins. A string that is blank after trimming
  // is passed over for a lower rank. Windows encodings 1 and 10 are decoded; Windows symbol, other
  // Mac encodings and other platforms are skipped.
  const std::vector<Case> cases{
      {"US English after French and Mac",
       {mac("Mac"), windows(u"Fran", 1036), windows(u"English")},
       "English"},
      {"French beats Mac", {mac("Mac"), windows(u"Fran", 1036)}, "Fran"},
      {"Mac alone, as ISO 8859-1", {mac("Caf\xe9")}, "Caf\u00e9"},
      {"Unicode platform ranks with US English; the earlier stays",
       {unicode(u"Unicode"), windows(u"English")},
       "Unicode"},
      {"the earlier of two equal ranks stays",
       {windows(u"Un", 1036), windows(u"Deux", 1031)},
       "Un"},
      {"Windows UCS-4 encoding", {{3, 10, 1033, 1, utf16be(u"Dix")}}, "Dix"},
      {"Windows symbol encoding is skipped", {{3, 0, 1033, 1, utf16be(u"Symbole")}}, std::nullopt},
      {"other Mac encodings are skipped", {{1, 1, 0, 1, "Japonais"}}, std::nullopt},
      {"other platforms are skipped", {{2, 1, 0, 1, utf16be(u"ISO")}}, std::nullopt},
      {"other name IDs are ignored", {windows(u"Sous-famille", 1033, 2)}, std::nullopt},
      {"white space is trimmed", {windows(u" \u00a0Nom\t ")}, "Nom"},
      {"a blank text gives way to a worse rank", {windows(u" \u3000 "), mac("Mac")}, "Mac"},
      {"an odd last byte is dropped", {{3, 1, 1033, 1, utf16be(u"Ab") + "\x00"}}, "Ab"},
      {"a surrogate pair", {windows(u"\xd83d\xde00")}, "\U0001F600"},
      {"unpaired surrogates become U+FFFD",
       {windows(u"a\xd83d"
                "b\xde00")},
       "a\uFFFDb\uFFFD"},
      {"a high surrogate at the end", {windows(u"a\xd83d")}, "a\uFFFD"},
  };
  for (const auto& c : cases) {
    // The second argument is the name ID wanted, here the family.
    EXPECT_EQ(read_name_string(name_table(c.records), 1), c.expected) << c.what;
  }
}

TEST(ReadNameString, NeverReadsOutsideTheTable) {
  // Both inputs are shorter than the 6-byte header.
  EXPECT_EQ(read_name_string("", 1), std::nullopt);
  EXPECT_EQ(read_name_string(std::string(5, '\0'), 1), std::nullopt);

  std::string table = name_table({windows(u"Premier"), windows(u"Second", 1036)});
  put_u16(table, 2, 0);
  EXPECT_EQ(read_name_string(table, 1), std::nullopt) << "count 0";

  // A count far larger than the records that fit: only those are read.
  table = name_table({windows(u"Premier")});
  // Only the one record that fits in the table is read; the 0xFFFF claimed records are not.
  put_u16(table, 2, 0xFFFF);
  EXPECT_EQ(read_name_string(table, 1), "Premier");

  // The first string runs one byte past the table's end: it is skipped, the next one is read.
  table = name_table({windows(u"Premier"), windows(u"Second", 1036)});
  // Byte 14 is the first record's length field. Storage starts at byte 30 (6 + 2 × 12), so a
  // length of the storage size plus one ends one byte past the table.
  put_u16(table, 6 + 8, static_cast<std::uint16_t>(table.size() - 6 - 24 + 1));
  EXPECT_EQ(read_name_string(table, 1), "Second");
  // Byte 16 is the first record's storage offset.
  put_u16(table, 6 + 10, 0xFFFF);  // offset far past the end
  EXPECT_EQ(read_name_string(table, 1), "Second");
  // Byte 4 is the table's own storage offset, shared by every record, so both strings fall
  // outside.
  put_u16(table, 4, 0xFFFF);  // storage past the end: no string lies inside
  EXPECT_EQ(read_name_string(table, 1), std::nullopt);
}

TEST(ReadAt, ExactReadsOrNothing) {
  const TempFile file("0123456789");
  struct Case {
    std::uint64_t offset;
    std::uint64_t length;
    std::optional<std::string> expected;
  };
  // A read succeeds only when the whole range lies inside the 10-byte file. A zero-length read at
  // offset 10 gives an empty string, but one at offset 11 fails. Offset plus length must not wrap
  // around: ~0 + 2 would wrap to 1 and (1 << 63) + (1 << 63) to 0, and both must fail.
  const std::vector<Case> cases{
      {0, 10, "0123456789"},
      {8, 2, "89"},
      {10, 0, ""},
      {8, 3, std::nullopt},
      {11, 0, std::nullopt},
      {0xFFFFFFFFull, 16, std::nullopt},
      {~std::uint64_t{0}, 2, std::nullopt},
      {2, ~std::uint64_t{0}, std::nullopt},
      {std::uint64_t{1} << 63, std::uint64_t{1} << 63, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_at(file.fd(), c.offset, c.length), c.expected) << c.offset << "+" << c.length;
  }
  EXPECT_EQ(read_at(-1, 0, 1), std::nullopt);
}

TEST(ReadFont, FixtureFontsGiveTheirNamesWeightAndStyle) {
  struct Case {
    std::string file;
    std::optional<FontFace> expected;  // file_path filled in below
  };
  // weight_0 comes out as 100 and weight_950 as 900, so weights are clamped to 100–900. The quotes
  // in quoted.ttf are kept here; they are only dropped when a CSS rule is written. From a
  // collection, the first font is read.
  const std::vector<Case> cases{
      {"english_french.ttf", FontFace{{}, "Family", "Family", 400, false, false}},
      {"french_mac.ttf", FontFace{{}, "Famille", "Famille", 400, false, false}},
      {"mac_only.ttf", FontFace{{}, "Caf\u00e9 Mac", "Caf\u00e9 Mac", 400, false, false}},
      {"symbol_only.ttf", std::nullopt},
      {"light.ttf", FontFace{{}, "Dalvor Sans", "Dalvor Sans Light", 300, false, false}},
      {"bold_italic.ttf", FontFace{{}, "Dalvor Sans", "Dalvor Sans", 700, true, true}},
      {"weight_0.ttf", FontFace{{}, "Poids Zero", "Poids Zero", 100, false, false}},
      {"weight_950.ttf", FontFace{{}, "Poids Lourd", "Poids Lourd", 900, false, false}},
      {"quoted.ttf", FontFace{{}, "Dal\"vor \"Titre\"", "Dal\"vor \"Titre\"", 400, false, false}},
      {"collection.ttc",
       FontFace{{}, "Premiere du recueil", "Premiere du recueil", 400, false, false}},
  };
  // Each case is taken by value so its expected file_path can be filled in.
  for (auto c : cases) {
    const auto path = fixture_fonts() / c.file;
    if (c.expected) c.expected->file_path = path;
    EXPECT_EQ(read_font_file(path), c.expected) << c.file;
  }
}

TEST(ReadFont, MalformedFilesAreLeftOutWithoutReadingPastTheirEnd) {
  const std::string font = read_bytes(kDejaVuSansMono);
  const std::string bold = read_bytes(fixture_fonts() / "bold_italic.ttf");
  // table_record gives the offset of a table's 16-byte directory entry: tag, checksum, then the
  // table's offset at +8 and its length at +12.
  const std::size_t name = table_record(font, "name");
  const std::size_t os2 = table_record(bold, "OS/2");

  // The name table moved to the end of the file and padded up to `length` bytes.
  const auto name_table_of_length = [&](std::uint32_t length) {
    std::string bytes = font;
    // The original name table is appended at the file's end, its entry is pointed there, and zero
    // bytes pad it to the claimed length. A length of 1048576 is accepted, one byte more is
    // refused.
    const std::string table = font.substr(get_u32(font, name + 8), get_u32(font, name + 12));
    put_u32(bytes, name + 8, static_cast<std::uint32_t>(bytes.size()));
    put_u32(bytes, name + 12, length);
    bytes += table;
    bytes.resize(bytes.size() - table.size() + length, '\0');
    return bytes;
  };
  const auto edited = [](std::string bytes, const std::function<void(std::string&)>& edit) {
    edit(bytes);
    return bytes;
  };
  // A collection header before the font, whose table offsets count from the file's start.
  const auto collection = [&](std::uint32_t first_font) {
    std::string moved = font;
    const std::size_t tables =
        (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
    // Each directory entry starts at 12 + 16·i, and its offset field sits 8 bytes in. Every table
    // offset grows by 16 because the header added in front is 16 bytes long.
    for (std::size_t i = 0; i < tables; ++i)
      put_u32(moved, 12 + 16 * i + 8, get_u32(moved, 12 + 16 * i + 8) + 16);
    // The 16-byte header is "ttcf" followed by zeros, and the first font's offset is written at
    // byte 12. collection(0) makes that offset point at the header itself.
    std::string bytes = "ttcf" + std::string(12, '\0') + moved;
    put_u32(bytes, 12, first_font);
    return bytes;
  };

  struct Case {
    std::string what;
    std::string bytes;
    std::optional<std::string> family;
  };
  const std::vector<Case> cases{
      {"the font itself", font, "DejaVu Sans Mono"},
      {"empty", "", std::nullopt},
      {"header cut short", font.substr(0, 11), std::nullopt},
      {"offset table alone", font.substr(0, 12), std::nullopt},
      {"table records cut short", font.substr(0, name + 8), std::nullopt},
      {"cut inside the name table", font.substr(0, get_u32(font, name + 8) + 10), std::nullopt},
      {"numTables 0", edited(font, [](std::string& b) { put_u16(b, 4, 0); }), std::nullopt},
      {"numTables 201", edited(font, [](std::string& b) { put_u16(b, 4, 201); }), std::nullopt},
      {"no name table", edited(font, [&](std::string& b) { b.replace(name, 4, "nome"); }),
       std::nullopt},
      {"name table of 1 MiB", name_table_of_length(1048576), "DejaVu Sans Mono"},
      {"name table above 1 MiB", name_table_of_length(1048577), std::nullopt},
      {"name table offset past the end",
       edited(font, [&](std::string& b) { put_u32(b, name + 8, 0xFFFFFFF0u); }), std::nullopt},
      {"name table one byte too long",
       edited(font,
              [&](std::string& b) {
                // The length reaches one byte past the end of the file.
                put_u32(b, name + 12,
                        static_cast<std::uint32_t>(b.size() - get_u32(b, name + 8) + 1));
              }),
       std::nullopt},
      {"OS/2 past the end", edited(bold, [&](std::string& b) { put_u32(b, os2 + 8, 0xFFFFFFF0u); }),
       std::nullopt},
      {"collection of one font", collection(16), "DejaVu Sans Mono"},
      {"collection header alone", collection(16).substr(0, 12), std::nullopt},
      {"collection whose first font lies past the end", collection(0xFFFFFFFFu), std::nullopt},
      {"collection pointing at itself", collection(0), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto face = read_bytes_as_font(c.bytes);
    // Only the family is compared; any parse failure shows as nullopt.
    EXPECT_EQ(face ? std::optional(face->family) : std::nullopt, c.family) << c.what;
  }

  // An OS/2 table of 63 bytes is not used: regular weight and style, even for a bold italic.
  const auto short_os2 =
      read_bytes_as_font(edited(bold, [&](std::string& b) { put_u32(b, os2 + 12, 63); }));
  ASSERT_TRUE(short_os2);
  EXPECT_EQ(short_os2->weight, 400);
  EXPECT_FALSE(short_os2->italic);
  EXPECT_FALSE(short_os2->bold);
}
