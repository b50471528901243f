#include "attention/title_reading.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace qora::attention {
namespace {

constexpr const char* kPhone = "\xF0\x9F\x93\x9E";  // U+1F4DE
constexpr const char* kDot = " \xC2\xB7 ";           // " · "

struct TitleCase {
  const char* name;
  std::string title;
  TitleReading expected;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kPhoneS = kPhone;
const std::string kDotS = kDot;

const TitleCase kCases[] = {
    {"plain_title", "Accueil", {false, "", 0}},
    {"empty_title", "", {false, "", 0}},
    {"count", "(3) Accueil", {false, "", 3}},
    {"count_with_plus_signs", "(99+) Messages", {false, "", 99}},
    {"count_with_many_plus_signs", "(7+++)", {false, "", 7}},
    {"count_with_leading_plus", "(+4) Accueil", {false, "", 4}},
    {"negative_count", "(-1) Accueil", {false, "", -1}},
    {"space_inside_parentheses", "( 3) Accueil", {false, "", 0}},
    {"count_not_at_start", "Accueil (3)", {false, "", 0}},
    {"leading_white_space_skipped", " \t\u00a0(5) Accueil", {false, "", 5}},
    {"no_closing_parenthesis", "(3 Accueil", {false, "", 0}},
    {"first_closing_parenthesis_ends_count", "(3)(4)", {false, "", 3}},
    {"empty_parentheses", "() Accueil", {false, "", 0}},
    {"sign_only", "(+)", {false, "", 0}},
    {"two_signs", "(+-5)", {false, "", 0}},
    {"letters", "(3a)", {false, "", 0}},
    {"plus_inside_digits", "(3+4)", {false, "", 0}},
    {"non_ascii_digits", "(\xD9\xA3)", {false, "", 0}},  // ARABIC-INDIC DIGIT THREE
    {"fullwidth_parenthesis", "\xEF\xBC\x88" "3)", {false, "", 0}},
    {"largest_count", "(9223372036854775807)", {false, "", std::numeric_limits<std::int64_t>::max()}},
    {"smallest_count", "(-9223372036854775808)", {false, "", std::numeric_limits<std::int64_t>::min()}},
    {"overflow_is_no_count", "(9223372036854775808)", {false, "", 0}},
    {"negative_overflow_is_no_count", "(-9223372036854775809)", {false, "", 0}},
    {"long_zeros_fit", "(00000000000000000000000042)", {false, "", 42}},
    {"call_without_detail", kPhoneS + " Appel", {true, "", 0}},
    {"call_with_detail_and_count", kPhoneS + " Marie Curie" + kDotS + "(2) Accueil", {true, "Marie Curie", 2}},
    {"two_receivers_are_one_marker", kPhoneS + kPhoneS + "Marie" + kDotS + "(1)", {true, "Marie", 1}},
    {"detail_before_first_separator_only", kPhoneS + "A" + kDotS + "B" + kDotS + "(4)", {true, "A", 0}},
    // White space after the marker goes first, so a separator right after it is no separator.
    {"separator_right_after_marker", kPhoneS + kDotS + "(6)", {true, "", 0}},
    {"middle_dot_right_after_marker", kPhoneS + "\xC2\xB7 (6)", {true, "", 0}},
    {"count_before_separator_takes_no_detail", kPhoneS + " (3) Réunion" + kDotS + "Accueil", {true, "", 3}},
    {"receiver_after_white_space", "  " + kPhoneS + "Paul" + kDotS + "(8)", {true, "Paul", 8}},
    {"receiver_not_at_start", "Accueil " + kPhoneS, {false, "", 0}},
    {"count_before_receiver_is_no_call", "(2) " + kPhoneS + " Paul", {false, "", 2}},
    {"middle_dot_without_spaces_is_no_separator", kPhoneS + "Paul\xC2\xB7(3)", {true, "", 0}},
    {"no_break_spaces_around_dot_are_no_separator", kPhoneS + "Paul\u00a0\u00b7\u00a0(3)", {true, "", 0}},
    {"white_space_after_separator_skipped", kPhoneS + "Paul" + kDotS + "\u2003 (3)", {true, "Paul", 3}},
    {"detail_cut_at_80_characters", kPhoneS + repeat("\xC3\xA9", 81) + kDotS + "(1)", {true, repeat("\xC3\xA9", 80), 1}},
    {"detail_cut_never_inside_emoji", kPhoneS + repeat("a", 79) + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" + kDotS, {true, repeat("a", 79) + "\xF0\x9F\x98\x80", 0}},
    {"ill_formed_detail_repaired", kPhoneS + "Pa\xFFul" + kDotS + "(1)", {true, "Pa\xEF\xBF\xBDul", 1}},
};

// Test names say which case it is; the whole case need not be dumped.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class ReadTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ReadTitle, ReadsCallDetailAndCount) {
  const TitleCase& c = GetParam();
  EXPECT_EQ(read_title(c.title), c.expected)
      << "in_call " << read_title(c.title).in_call << " detail \"" << read_title(c.title).detail
      << "\" unread " << read_title(c.title).unread;
}

INSTANTIATE_TEST_SUITE_P(Titles, ReadTitle, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CountIncrease, IsTheDifferenceAndSaturatesWhenItDoesNotFit) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(count_increase(3, 5), 2);
  EXPECT_EQ(count_increase(-1, 4), 5);
  EXPECT_EQ(count_increase(0, kMax), kMax);
  EXPECT_EQ(count_increase(kMin, 1'000'000), kMax);
  EXPECT_EQ(count_increase(kMin, kMax), kMax);
  EXPECT_EQ(count_increase(-1, kMax), kMax);
}

}  // namespace
}  // namespace qora::attention
