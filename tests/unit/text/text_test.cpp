/*
 * Table-driven tests for two text functions. truncate_chars keeps the first n characters, counting
 * decoded code points, where each maximal ill-formed sequence counts as one character and is
 * written as U+FFFD. trim_white_space strips Unicode White_Space only at the two ends. It keeps
 * inner spaces, zero width space, the byte order mark and ill-formed bytes.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// n counts characters, not bytes. In two_byte_characters_not_split, n = 2 keeps "é" and "t", which
// is three of the five bytes.
struct TruncateCase {
  const char* name;
  std::string text;
  std::size_t n;
  std::string expected;
};

// "é" is 2 bytes, "€" 3, "📞" 4; "e\u0301" is two characters (letter and combining accent).
const TruncateCase kTruncateCases[] = {
    {"shorter_text_whole", "abc", 80, "abc"},
    {"exact_length_whole", "abc", 3, "abc"},
    {"longer_text_cut", "abcdef", 3, "abc"},
    {"zero_gives_empty", "abc", 0, ""},
    {"empty_text", "", 5, ""},
    {"two_byte_characters_not_split", "\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
    {"three_byte_character_counts_once", "\xE2\x82\xAC" "12", 1, "\xE2\x82\xAC"},
    {"four_byte_character_counts_once", "\xF0\x9F\x93\x9E" "Appel", 2, "\xF0\x9F\x93\x9E" "A"},
    {"combining_mark_is_its_own_character", "e\xCC\x81x", 1, "e"},
    {"combining_mark_kept_when_counted", "e\xCC\x81x", 2, "e\xCC\x81"},
    // Ill-formed input: each maximal ill-formed sequence is one character written as U+FFFD.
    {"lone_continuation_byte", "a\x80" "b", 3, "a\xEF\xBF\xBD" "b"},
    {"truncated_sequence_at_end_is_one", "ab\xE2\x82", 5, "ab\xEF\xBF\xBD"},
    {"truncated_sequence_before_ascii_is_one", "\xE2\x82" "A", 2, "\xEF\xBF\xBD" "A"},
    {"overlong_form_is_two", "\xC0\x80" "z", 3, "\xEF\xBF\xBD\xEF\xBF\xBD" "z"},
    {"encoded_surrogate_is_three", "\xED\xA0\x80", 3, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above_last_scalar_is_one_per_byte", "\xF4\x90\x80\x80", 1, "\xEF\xBF\xBD"},
    {"ill_formed_beyond_cut_is_dropped", "ab\xFF", 2, "ab"},
    {"ill_formed_counts_toward_n", "\xFF\xFF" "abc", 3, "\xEF\xBF\xBD\xEF\xBF\xBD" "a"},
};

class TruncateChars : public testing::TestWithParam<TruncateCase> {};

// In overlong_form_is_two, C0 can never start a sequence and 80 is a lone continuation byte. That
// makes two characters and two U+FFFD, so n = 3 also reaches "z". In ill_formed_counts_toward_n,
// the two FF bytes use two of the three characters, leaving only "a".
TEST_P(TruncateChars, GivesTheFirstCharacters) {
  const auto& c = GetParam();
  EXPECT_EQ(qora::truncate_chars(c.text, c.n), c.expected);
}

// The lambda names each generated test after the case's name field, so every name must be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TruncateChars, testing::ValuesIn(kTruncateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// expected is what remains after trimming both ends.
struct TrimCase {
  const char* name;
  std::string text;
  std::string expected;
};

const TrimCase kTrimCases[] = {
    {"nothing_to_trim", "example.org", "example.org"},
    {"ascii_spaces_tabs_line_breaks", " \t\r\n\v\fexample.org \n", "example.org"},
    {"inner_spaces_stay", "  a b\tc  ", "a b\tc"},
    {"no_break_space", "\xC2\xA0" "a" "\xC2\xA0", "a"},
    {"next_line_u0085", "\xC2\x85" "a", "a"},
    {"ideographic_space_u3000", "a\xE3\x80\x80", "a"},
    {"line_separator_u2028", "\xE2\x80\xA8" "a\xE2\x80\xA9", "a"},
    {"en_quad_to_hair_space", "\xE2\x80\x80\xE2\x80\x8A" "a", "a"},
    {"narrow_no_break_and_math_space", "\xE2\x80\xAF" "a\xE2\x81\x9F", "a"},
    {"ogham_space_mark", "\xE1\x9A\x80" "a", "a"},
    // Not White_Space: the zero width space and the byte order mark stay.
    {"zero_width_space_stays", "\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},
    {"byte_order_mark_stays", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
    {"only_white_space", " \t\xC2\xA0\xE3\x80\x80 ", ""},
    {"empty", "", ""},
    {"ill_formed_bytes_stay", " \xFF" "a\xE2\x82 ", "\xFF" "a\xE2\x82"},
};

class TrimWhiteSpace : public testing::TestWithParam<TrimCase> {};

// In ill_formed_bytes_stay, the ASCII spaces at each end go, but the trim stops at FF on the left
// and at the cut sequence E2 82 on the right, so those bytes stay.
TEST_P(TrimWhiteSpace, RemovesOnlyUnicodeWhiteSpaceAtTheEnds) {
  const auto& c = GetParam();
  EXPECT_EQ(qora::trim_white_space(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimWhiteSpace, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
