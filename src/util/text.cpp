#include "util/text.hpp"

#include <cstdint>
#include <optional>

namespace qora {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Decoded {
  std::optional<char32_t> scalar;  // nullopt: an ill-formed sequence
  std::size_t length = 0;          // bytes consumed, at least 1
};

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Decodes the character that starts at `pos`. An ill-formed sequence is consumed as its maximal
// subpart (the longest prefix of a well-formed sequence, or one byte), the way the Unicode
// Standard and the web's decoders count U+FFFD replacements.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};

  std::size_t needed;
  char32_t scalar;
  // The range allowed for the second byte excludes overlong forms and surrogates.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 1;
    scalar = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    needed = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    needed = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    if (pos + length >= text.size()) return {std::nullopt, length};
    const auto byte = static_cast<unsigned char>(text[pos + length]);
    const bool fits = i == 0 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits) return {std::nullopt, length};
    scalar = (scalar << 6) | (byte & 0x3F);
    ++length;
  }
  return {scalar, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::string out;
  out.reserve(text.size() < n ? text.size() : n);
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) {
    const Decoded decoded = decode_at(text, pos);
    if (decoded.scalar) {
      out.append(text.substr(pos, decoded.length));
    } else {
      out.append(kReplacementCharacter);
    }
    pos += decoded.length;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode_at(text, pos);
    if (!decoded.scalar || !is_white_space(*decoded.scalar)) {
      if (begin == text.size()) begin = pos;
      end = pos + decoded.length;
    }
    pos += decoded.length;
  }
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

}  // namespace qora
