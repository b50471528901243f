#include <cstdio>

#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {
namespace {

// The family as the inside of a CSS string, written the way CSSOM serializes strings: a quote
// is dropped rather than escaped, a backslash is escaped so that it cannot swallow the closing
// quote and the rules after it, and control characters (line ends among them, which would end
// the string and let the rest of the name stand as rules of its own) become hex escapes. NUL has
// no escape of its own and is written as U+FFFD, as a CSS parser would read it.
std::string css_string_content(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') continue;
    if (c == '\\') {
      out += "\\\\";
    } else if (byte == 0) {
      out += "\xEF\xBF\xBD";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%x ", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string font_face_rule(std::string_view name, std::size_t index, std::uint16_t weight,
                           bool italic) {
  return "@font-face{font-family:\"" + css_string_content(name) + "\";src:url(\"/__polices__/" +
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
