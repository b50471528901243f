// Reads arbitrary bytes as the title of a platform page, and the counts of two titles as the
// attention logic compares them. Titles are written by remote pages.
#include <cstring>

#include "attention/title_reading.hpp"
#include "fuzz_check.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qora::attention::TitleReading reading =
      qora::attention::read_title(qora::fuzz::as_text(data, size));
  check(reading.detail.size() <= 4 * qora::attention::kDetailChars, "a call detail too long");
  check(reading.detail.empty() || reading.in_call, "a call detail without a call");

  if (size >= 2 * sizeof(std::int64_t)) {
    std::int64_t previous = 0;
    std::int64_t current = 0;
    std::memcpy(&previous, data, sizeof previous);
    std::memcpy(&current, data + sizeof previous, sizeof current);
    if (current > previous) {
      check(qora::attention::count_increase(previous, current) > 0, "no increase");
    }
  }
  return 0;
}
