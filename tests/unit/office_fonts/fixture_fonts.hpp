#pragma once
// Fixture fonts for the Office font tests, made at test time from Debian's DejaVu fonts by
// make_fixture_fonts.py (fontTools), and byte-level edits of real font files for hostile cases.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qora::test_fonts {

inline const std::filesystem::path kDejaVuSansMono =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A folder of fixture fonts, made once per test program and removed at its end.
inline const std::filesystem::path& fixture_fonts() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::path(QORA_BINARY_DIR) / ("fixture-fonts-" + std::to_string(::getpid()));
    Folder() {
      std::filesystem::remove_all(path);
      const std::string command = "/usr/bin/python3 " QORA_SOURCE_DIR
                                  "/tests/unit/office_fonts/make_fixture_fonts.py '" +
                                  path.string() + "'";
      if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + command);
    }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  static const Folder folder;
  return folder.path;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

inline void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

inline void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put_u16(bytes, at, static_cast<std::uint16_t>(value >> 16));
  put_u16(bytes, at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

// The position of a single font's table record with this tag.
inline std::size_t table_record(const std::string& font, std::string_view tag) {
  const std::size_t tables =
      (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    if (std::string_view(font).substr(12 + 16 * i, 4) == tag) return 12 + 16 * i;
  }
  throw std::runtime_error("no table " + std::string(tag));
}

}  // namespace qora::test_fonts
