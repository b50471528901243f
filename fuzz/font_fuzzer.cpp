// Reads arbitrary bytes as a font file, through the same positioned reads as the Office font scan
// (the bytes lie in an in-memory file), and as a bare "name" table. A font file is outside input:
// any crash, read past its end or out-of-range result here is a fault of the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "office_fonts/font_reader.hpp"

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
    (void)qora::office_fonts::font_face_rule(face->family, 0, face->weight, face->italic);
  }
  for (const std::uint16_t name_id : {1, 16}) {
    if (const auto name = qora::office_fonts::read_name_string(bytes, name_id)) {
      check(!name->empty(), "an empty name");
    }
  }
  return 0;
}
