#pragma once
// Character-level helpers for UTF-8 text: counting and trimming by Unicode scalar values, never
// by bytes, so that no character is ever cut in half.
#include <cstddef>
#include <string>
#include <string_view>

namespace qora {

// The first `n` characters (Unicode scalar values) of `text`, or the whole text when it is
// shorter. The result is always valid UTF-8: each maximal ill-formed byte sequence of the input
// counts as one character and comes out as U+FFFD, so that a cut never leaves half a character
// that a JSON writer or a web page would choke on.
std::string truncate_chars(std::string_view text, std::size_t n);

// `text` without the leading and trailing characters that have the Unicode White_Space property
// (tab, line breaks, space, U+0085, no-break space and the other Unicode spaces). Ill-formed
// bytes are not white space and stay.
std::string_view trim_white_space(std::string_view text);

// Whether `text` holds a C0 control, DEL or a C1 control (U+0080 to U+009F): a program, a log line
// or a route that receives the text might read any of them as a separator.
bool has_control_character(std::string_view text);

}  // namespace qora
