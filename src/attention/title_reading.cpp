#include "attention/title_reading.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "util/text.hpp"

namespace qora::attention {
namespace {

constexpr std::string_view kCallMarker = "\xF0\x9F\x93\x9E";  // U+1F4DE
constexpr std::string_view kDetailEnd = " \xC2\xB7 ";         // space, U+00B7, space

std::string_view without_leading_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return text.substr(text.size());
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and one or more ASCII digits, nothing else; a count that does not fit in
// 64 bits is no count.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  // from_chars reads a minus sign but not a plus sign.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (failure != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::int64_t unread_count(std::string_view text) {
  if (!text.starts_with('(')) return 0;
  const std::size_t close = text.find(')', 1);
  if (close == std::string_view::npos) return 0;
  std::string_view inside = text.substr(1, close - 1);
  while (!inside.empty() && inside.back() == '+') inside.remove_suffix(1);
  return signed_decimal(inside).value_or(0);
}

}  // namespace

TitleReading read_title(std::string_view title) {
  TitleReading reading;
  std::string_view rest = without_leading_white_space(title);
  if (rest.starts_with(kCallMarker)) {
    reading.in_call = true;
    while (rest.starts_with(kCallMarker)) rest.remove_prefix(kCallMarker.size());
    rest = without_leading_white_space(rest);
    const std::size_t end = rest.find(kDetailEnd);
    // A "(" before the separator means the title starts with its count: no caller is named.
    if (end != std::string_view::npos && !rest.starts_with('(')) {
      reading.detail = truncate_chars(rest.substr(0, end), kDetailChars);
      rest = without_leading_white_space(rest.substr(end + kDetailEnd.size()));
    }
  }
  reading.unread = unread_count(rest);
  return reading;
}

std::int64_t count_increase(std::int64_t previous, std::int64_t current) {
  std::int64_t increase = 0;
  if (__builtin_sub_overflow(current, previous, &increase)) {
    return current > previous ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
  }
  return increase;
}

}  // namespace qora::attention
