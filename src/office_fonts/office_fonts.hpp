#pragma once
// The Office fonts offered to the local pages: the index of font files and the style sheet whose
// @font-face rules point at them through "/__polices__/{index}".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qora::office_fonts {

struct FontFace {
  std::filesystem::path file_path;
  std::string family;
  std::string legacy_family;
  std::uint16_t weight = 400;
  bool italic = false;
  bool bold = false;
};

// The index, built once on first use and read-only afterwards; a font's index is its position.
const std::vector<FontFace>& office_fonts();

// The style sheet of the indexed fonts, beginning with its comment line.
std::string office_font_stylesheet(const std::vector<FontFace>& fonts);

}  // namespace qora::office_fonts
