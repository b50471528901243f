#pragma once
// How a platform page announces itself in its title: a leading telephone receiver (U+1F4DE) for
// an incoming call, the caller before the first " · ", then an unread count in parentheses,
// "(3)" or "(99+)", at the start of what remains.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qora::attention {

// A call detail is cut to this many characters.
inline constexpr std::size_t kDetailChars = 80;

struct TitleReading {
  bool in_call = false;
  std::string detail;  // empty: none
  std::int64_t unread = 0;
  bool operator==(const TitleReading&) const = default;
};

TitleReading read_title(std::string_view title);

// How many items are new when the count goes from `previous` to `current` (current > previous):
// both come from remote titles, so the difference may not fit; it then stays at the largest
// count there is.
std::int64_t count_increase(std::int64_t previous, std::int64_t current);

}  // namespace qora::attention
