#pragma once
// What every fuzz target shares: its input as text, cut into fields, a folder of its own, and the
// check that stops the run on a broken promise of the code under test.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each `separator` (a NUL unless told): one input gives several fields.
inline std::vector<std::string_view> fields(std::string_view text, char separator = '\0') {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// "<temp>/qora-fuzz-<name>-<pid>", created: parallel workers of one target never share files.
inline std::filesystem::path own_folder(std::string_view name) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("qora-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return path;
}

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace qora::fuzz
