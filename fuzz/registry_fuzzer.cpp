// Reads arbitrary bytes as the text of the file registry "fichiers.json", which another program
// or a crash may have left in any state. What it accepts must be written back unchanged.
#include <string>

#include "files/registry_file.hpp"
#include "fuzz_check.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qora::fuzz::as_text(data, size);
  const auto entries = qora::files::decode_registry(text);
  const auto lenient = qora::files::parse_registry(text);
  check(entries ? lenient == *entries : lenient.empty(), "the two readers disagree");
  if (!entries) return 0;
  const std::string written = qora::files::serialize_registry(*entries);
  const auto again = qora::files::decode_registry(written);
  check(again.has_value(), "a written registry that does not read again");
  check(*again == *entries, "a written registry that reads as other entries");
  return 0;
}
