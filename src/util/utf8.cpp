/*
 * Decodes UTF-8 one character at a time through decode_utf8_at, and encodes code points back with
 * append_utf8. The check, the repair and the vector decode (through the header's
 * for_each_code_point) all advance by the length decode_utf8_at returns. That length is at least 1
 * and covers an ill-formed sequence's maximal subpart, so each broken run reads as one U+FFFD.
 */
#include "util/utf8.hpp"

namespace qora {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

Utf8Char decode_utf8_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t needed;
  char32_t scalar;
  // The range allowed for the second byte excludes overlong forms, surrogates and whatever lies
  // above U+10FFFF.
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
    // Continuation bytes and leads 0xF5–0xFF each become one ill-formed byte.
    return {kReplacementCharacter, 1, false};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    // On truncated input, length counts the lead and the continuations already accepted. F0 9F at
    // the end returns length 2.
    if (at + length >= text.size()) return {kReplacementCharacter, length, false};
    const auto byte = static_cast<unsigned char>(text[at + length]);
    // Only the first continuation byte uses the narrowed bounds set by the lead.
    const bool fits = i == 0 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!fits) return {kReplacementCharacter, length, false};
    // Six bits are added per byte. E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    scalar = (scalar << 6) | (byte & 0x3F);
    ++length;
  }
  return {scalar, length, true};
}

bool is_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8_at(text, at);
    if (!c.well_formed) return false;
    at += c.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  // Valid text is copied whole, without the per-character loop.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8_at(text, at);
    if (c.well_formed) {
      out.append(text.substr(at, c.length));
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    // Advancing by the returned length, never 0, makes sure the loop always ends.
    at += c.length;
  }
  return out;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // The output length follows the value of c. 0xE9 is below 0x800, so it is written as C3 A9.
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

}  // namespace qora
