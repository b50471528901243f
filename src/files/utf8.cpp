/*
 * Decodes UTF-8 one character at a time and builds three passes on that step. decode_at alone
 * decides what is well-formed and how many bytes a character or an ill-formed sequence takes.
 * is_valid_utf8 and decode_utf8 walk the text by those lengths. to_valid_utf8 copies well-formed
 * characters as they are and encodes U+FFFD with append_utf8 in place of each ill-formed sequence.
 */
#include "files/utf8.hpp"

#include <cstddef>

namespace qora::files {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar;
  std::size_t length;  // bytes consumed, at least 1
  bool well_formed;
};

// Decodes the character at `pos`. An ill-formed sequence is consumed as its maximal subpart (the
// longest prefix of a well-formed sequence, or one byte), as the web's decoders count U+FFFD.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trailing;
  char32_t scalar;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // C0 and C1 are left out: they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // overlong forms
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < trailing; ++i) {
    // Text that ends inside a sequence gives one U+FFFD for all it has read, e.g. "\xE2\x82" at
    // the end has length 2.
    if (pos + length >= text.size()) return {kReplacement, length, false};
    const auto byte = static_cast<unsigned char>(text[pos + length]);
    const unsigned char low = i == 0 ? second_low : 0x80;
    const unsigned char high = i == 0 ? second_high : 0xBF;
    // E0 80 stops here with length 1, so 80 is then decoded on its own: two U+FFFD.
    if (byte < low || byte > high) return {kReplacement, length, false};
    // For E2 82 AC: 0x2, then 0x82, then 0x20AC.
    scalar = (scalar << 6) | (byte & 0x3F);
    ++length;
  }
  return {scalar, length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!d.well_formed) return false;
    pos += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  // Valid text is copied whole, without the character-by-character pass.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (d.well_formed) {
      out.append(text.substr(pos, d.length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += d.length;
  }
  return out;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    out.push_back(d.scalar);
    pos += d.length;
  }
  return out;
}

// Chooses the form by magnitude alone: U+20AC gives E2 82 AC. A surrogate or a value above
// U+10FFFF is not checked.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace qora::files
