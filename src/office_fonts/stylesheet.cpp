#include <algorithm>

#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {

std::string font_face_rule(std::string_view name, std::size_t index, std::uint16_t weight,
                           bool italic) {
  std::string family(name);
  // A quote would end the family's CSS string early; nothing else can.
  family.erase(std::remove(family.begin(), family.end(), '"'), family.end());
  return "@font-face{font-family:\"" + family + "\";src:url(\"/__polices__/" +
         std::to_string(index) + "\");font-weight:" + std::to_string(weight) +
         ";font-style:" + (italic ? "italic" : "normal") + ";font-display:swap}\n";
}

std::string office_font_stylesheet(const std::vector<FontFace>& fonts) {
  std::string sheet =
      "/* Polices de Microsoft Office trouv\u00e9es sur cet ordinateur (office_fonts) */\n";
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const FontFace& font = fonts[i];
    sheet += font_face_rule(font.family, i, font.weight, font.italic);
    // Pages may also ask for the font under its legacy name, where the weight follows the bold
    // bit as in the older font menus.
    if (font.legacy_family != font.family) {
      sheet += font_face_rule(font.legacy_family, i, font.bold ? 700 : 400, font.italic);
    }
  }
  return sheet;
}

}  // namespace qora::office_fonts
