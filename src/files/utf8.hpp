#pragma once
// UTF-8 checks for text that comes from the disk or from a page: paths, file names and page files
// are byte strings that are usually, but not always, valid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace qora::files {

bool is_valid_utf8(std::string_view text);

// `text` with each ill-formed sequence replaced by U+FFFD, so that it can go into JSON or a header.
std::string to_valid_utf8(std::string_view text);

// The characters of `text`; each ill-formed sequence gives one U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t scalar);

}  // namespace qora::files
