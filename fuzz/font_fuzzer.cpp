// Reads arbitrary bytes as a font file, through the same positioned reads as the Office font scan
// (the bytes lie in an in-memory file), and as a bare "name" table. A font file is outside input:
// any crash, read past its end or out-of-range result here is a fault of the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "office_fonts/font_reader.hpp"
#include "office_fonts/office_fonts.hpp"

namespace {

int font_file() {
  static const int fd = ::memfd_create("font", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// A family name, whatever it holds, stays one CSS string inside its rule: the rule has only the
// template's four quotes, no line end or other control character but its last line feed, and
// no backslash escaping the family's closing quote.
void check_rule(const std::string& rule) {
  check(std::count(rule.begin(), rule.end(), '"') == 4, "a quote in a family name");
  check(std::none_of(rule.begin(), rule.end() - 1,
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
        "a control character in a rule");
  const std::size_t closing = rule.find('"', rule.find('"') + 1);
  std::size_t backslashes = 0;
  while (backslashes < closing && rule[closing - 1 - backslashes] == '\\') ++backslashes;
  check(backslashes % 2 == 0, "a family name escaping its closing quote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int fd = font_file();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }

  if (const auto face = qora::office_fonts::read_font(fd, "/fuzz/font.ttf")) {
    check(!face->family.empty() && !face->legacy_family.empty(), "an empty family name");
    check(face->weight >= 100 && face->weight <= 900, "a weight outside 100 to 900");
    check_rule(qora::office_fonts::font_face_rule(face->family, 0, face->weight, face->italic));
  }
  for (const std::uint16_t name_id : {1, 16}) {
    if (const auto name = qora::office_fonts::read_name_string(bytes, name_id)) {
      check(!name->empty(), "an empty name");
    }
  }
  return 0;
}
