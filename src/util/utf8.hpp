#pragma once
// The one UTF-8 decoder of the shell. URLs, paths, file names and page texts are byte strings that
// are usually, but not always, valid UTF-8; all of them are read the way a browser reads them:
// each ill-formed sequence, taken as its maximal subpart (the longest prefix of a well-formed
// sequence, or one byte), counts as one character and reads as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qora {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t code_point;  // U+FFFD for an ill-formed sequence
  std::size_t length;   // bytes it takes, at least 1
  bool well_formed;
};

// The character that starts at byte `at` (which must lie inside `text`).
Utf8Char decode_utf8_at(std::string_view text, std::size_t at);

bool is_ascii(std::string_view bytes);
bool is_valid_utf8(std::string_view text);

// `text` with each ill-formed sequence replaced by U+FFFD; valid text comes back unchanged, so the
// result can go into JSON, a header or a URL.
std::string to_valid_utf8(std::string_view text);

// The characters of `text`.
std::vector<char32_t> decode_utf8(std::string_view text);

template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8_at(text, at);
    visit(c.code_point);
    at += c.length;
  }
}

void append_utf8(std::string& out, char32_t scalar);

}  // namespace qora
