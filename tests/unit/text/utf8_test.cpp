/*
 * Checks that decode_utf8, to_valid_utf8, append_utf8 and is_valid_utf8 agree on one table of byte
 * strings, with each maximal ill-formed subpart read as U+FFFD. It also tests is_ascii and
 * has_control_character on single inputs.
 */
#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.hpp"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<char32_t> characters;  // as decoded, U+FFFD for each maximal ill-formed subpart
};

// In overlong_is_one_per_byte, C0 is never a valid lead and AF is a lone continuation. E0 needs a
// second byte from A0 to BF, so 80 ends it. That gives E0, 80 and AF as separate parts: five
// U+FFFD in total.
const DecodeCase kDecodeCases[] = {
    {"empty", "", {}},
    {"ascii", "a\x7F", {U'a', 0x7F}},
    {"each_length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9E", {0xE9, 0x20AC, 0x1F4DE}},
    {"last_scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    {"lone_continuation", "\x80" "a", {0xFFFD, U'a'}},
    {"truncated_at_end_is_one", "a\xF0\x9F\x93", {U'a', 0xFFFD}},
    {"truncated_before_ascii_is_one", "\xE2\x82" "A", {0xFFFD, U'A'}},
    {"overlong_is_one_per_byte", "\xC0\xAF\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"surrogate_is_one_per_byte", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    {"above_last_scalar", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"invalid_lead_bytes", "\xF5\xFF", {0xFFFD, 0xFFFD}},
};

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

// Each reading of the text agrees with the others: the characters, the repaired text, validity.
TEST_P(Utf8Decode, ReadsTheWayABrowserDoes) {
  const auto& c = GetParam();
  EXPECT_EQ(qora::decode_utf8(c.bytes), c.characters);

  // The repaired text is built by encoding the expected characters, so to_valid_utf8 must produce
  // exactly that encoding.
  std::string repaired;
  for (char32_t character : c.characters) qora::append_utf8(repaired, character);
  EXPECT_EQ(qora::to_valid_utf8(c.bytes), repaired);

  // The input is valid exactly when repairing it changes nothing. The repaired text must always be
  // valid and must decode to the same characters.
  const bool valid = repaired == c.bytes;
  EXPECT_EQ(qora::is_valid_utf8(c.bytes), valid);
  EXPECT_TRUE(qora::is_valid_utf8(repaired));
  EXPECT_EQ(qora::decode_utf8(repaired), c.characters);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decode, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte must be below 0x80. The empty string counts as ASCII.
TEST(Utf8, AsciiIsSevenBits) {
  EXPECT_TRUE(qora::is_ascii(""));
  EXPECT_TRUE(qora::is_ascii("a\x7F"));
  EXPECT_FALSE(qora::is_ascii("caf\xC3\xA9"));
  EXPECT_FALSE(qora::is_ascii("\x80"));
}

// C0 covers U+0000 to U+001F, including tab and NUL, which is passed with an explicit length so it
// is not cut off. DEL is U+007F. C1 is U+0080 to U+009F, and counts only when decoded from its
// two-byte form.
TEST(Utf8, ControlCharactersAreC0DelAndC1) {
  EXPECT_FALSE(qora::has_control_character("https://exemple.fr/caf\xC3\xA9 \xC2\xA0"));
  EXPECT_FALSE(qora::has_control_character(""));
  EXPECT_FALSE(qora::has_control_character("\xC2"));  // cut off: not a character at all
  EXPECT_FALSE(qora::has_control_character("\xC2\xA0"));  // no-break space
  EXPECT_TRUE(qora::has_control_character("a\tb"));
  EXPECT_TRUE(qora::has_control_character(std::string("a\0b", 3)));
  EXPECT_TRUE(qora::has_control_character("\x7F"));
  EXPECT_TRUE(qora::has_control_character("a\xC2\x80"));  // U+0080
  EXPECT_TRUE(qora::has_control_character("\xC2\x9F"));  // U+009F
  EXPECT_TRUE(qora::has_control_character("\xE2\n"));  // a broken sequence does not hide a line break
}

}  // namespace
