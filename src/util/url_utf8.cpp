/*
 * Checks, decodes and repairs UTF-8 byte strings. sequence_length is the one validator: it returns
 * the length of a well-formed sequence, or 0 and the size of the maximal ill-formed subpart.
 * is_valid_utf8, decode_one and utf8_decode_without_bom all step through their input by that
 * result, so each broken run moves on by at least one byte and counts as one U+FFFD.
 */
#include "util/url_utf8.hpp"

namespace qora::url::detail {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `subpart` set to how many bytes
// form the maximal ill-formed subpart to replace by one U+FFFD. Follows the Encoding Standard's
// UTF-8 decoder (bytes needed, lower and upper boundary).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;

  std::size_t needed = 0;
  // Only the first continuation byte gets these narrowed bounds. For example, E0 80 80 fails at
  // the first continuation, because 0x80 is below 0xA0, so subpart is 1.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
  } else {
    // A lead in 0x80–0xC1 or 0xF5–0xFF is replaced on its own, as one byte.
    subpart = 1;
    return 0;
  }

  std::size_t seen = 0;
  while (seen < needed) {
    const std::size_t k = i + 1 + seen;
    // Input that ends mid-sequence also fails. E2 82 at the end gives seen = 1 and subpart 2, so
    // both bytes become a single U+FFFD.
    if (k >= s.size() || byte(k) < lower || byte(k) > upper) {
      subpart = 1 + seen;
      return 0;
    }
    // Every continuation byte after the first takes the full 0x80–0xBF range.
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  return 1 + needed;
}

}  // namespace

bool is_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, subpart = 0;
  while (i < bytes.size()) {
    // ASCII bytes skip the call to sequence_length.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = sequence_length(bytes, i, subpart);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t decode_one(std::string_view bytes, std::size_t at, char32_t& code_point) {
  std::size_t subpart = 0;
  std::size_t length = sequence_length(bytes, at, subpart);
  if (length == 0) {
    code_point = 0xFFFD;
    return subpart;
  }
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[at + k]));
  };
  switch (length) {
    case 1: code_point = byte(0); break;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: code_point = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
    case 3:
      code_point = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      break;
    default:
      code_point = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                   (byte(3) & 0x3F);
  }
  return length;
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, subpart = 0;
  while (i < bytes.size()) {
    std::size_t length = sequence_length(bytes, i, subpart);
    if (length == 0) {
      out += kReplacementCharacter;
      i += subpart;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace qora::url::detail
