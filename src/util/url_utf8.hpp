#pragma once
// UTF-8 as the Encoding Standard decodes it: a URL given as bytes that are not valid UTF-8 is read
// the way a browser reads it, each broken sequence turning into U+FFFD.
#include <string>
#include <string_view>

namespace qora::url::detail {

bool is_ascii(std::string_view bytes);

// "UTF-8 decode without BOM", re-encoded: valid input comes back unchanged, each ill-formed
// sequence (its maximal subpart) becomes U+FFFD.
std::string utf8_decode_without_bom(std::string_view bytes);

// The same check without copying.
bool is_valid_utf8(std::string_view bytes);

// Decodes the code point starting at byte `at` (U+FFFD for an ill-formed sequence) and returns
// how many bytes it took.
std::size_t decode_one(std::string_view bytes, std::size_t at, char32_t& code_point);

template <typename Visit>
void for_each_code_point(std::string_view bytes, Visit visit) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code_point = 0;
    i += decode_one(bytes, i, code_point);
    visit(code_point);
  }
}

}  // namespace qora::url::detail
