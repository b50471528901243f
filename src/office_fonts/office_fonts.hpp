#pragma once
// The Office fonts offered to the local pages: the index of font files and the style sheet whose
// @font-face rules point at them through "/__polices__/{index}". Nothing is copied or installed:
// the font files are read where they lie.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qora::office_fonts {

struct FontFace {
  std::filesystem::path file_path;
  std::string family;          // typographic family (name ID 16) when the font has one
  std::string legacy_family;   // name ID 1, always present
  std::uint16_t weight = 400;  // 100 to 900
  bool italic = false;
  bool bold = false;
  bool operator==(const FontFace&) const = default;
};

// Where Debian's installer of Microsoft's core fonts puts them.
inline constexpr std::string_view kOfficeFontFolder = "/usr/share/fonts/truetype/msttcorefonts";

// The candidates that exist as folders (symbolic links followed), in their order.
std::vector<std::filesystem::path> office_font_dirs(
    const std::vector<std::filesystem::path>& candidates);

// The entries of a folder whose extension, ASCII-lower-cased, is "ttf", "otf" or "ttc", sorted by
// the bytes of their names. A folder that cannot be listed gives none.
std::vector<std::filesystem::path> font_files(const std::filesystem::path& folder);

// The fonts of the folders, in folder order and then name order. A file whose name was already
// indexed from an earlier folder is passed over; a file that cannot be read as a font is left out.
// Never fails as a whole.
std::vector<FontFace> scan_office_fonts(const std::vector<std::filesystem::path>& candidates);

// The index as a one-time cell: built on the first call, on the caller's thread, while other first
// callers wait; afterwards the list is only read, and stays as built for the cell's life.
class FontIndex {
 public:
  explicit FontIndex(std::vector<std::filesystem::path> candidate_folders);
  const std::vector<FontFace>& fonts() const;

 private:
  std::vector<std::filesystem::path> candidate_folders_;
  mutable std::once_flag built_;
  mutable std::vector<FontFace> fonts_;
};

// The process's index over the Office font folder.
const FontIndex& office_font_index();

// One @font-face rule. Double quotes are removed from the name; a backslash and control
// characters are escaped so that the name stays one CSS string; nothing else is changed.
std::string font_face_rule(std::string_view name, std::size_t index, std::uint16_t weight,
                           bool italic);

// The style sheet of the indexed fonts, beginning with its comment line.
std::string office_font_stylesheet(const std::vector<FontFace>& fonts);

}  // namespace qora::office_fonts
