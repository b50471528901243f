#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {

const std::vector<FontFace>& office_fonts() {
  // No font folder is searched yet: the index is empty and the style sheet is its first line.
  static const std::vector<FontFace> index;
  return index;
}

std::string office_font_stylesheet(const std::vector<FontFace>& /*fonts*/) {
  return "/* Polices de Microsoft Office trouv\u00e9es sur cet ordinateur (office_fonts) */\n";
}

}  // namespace qora::office_fonts
