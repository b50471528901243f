/*
 * Gives each test its own directory, made by mkdtemp under the system temp directory and removed
 * with everything in it when the TempDir is destroyed. Also provides whole-file read and write
 * helpers that work on raw bytes and throw std::runtime_error when they fail.
 */
#pragma once
// A fresh directory per test, removed with everything in it when the test ends.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../../support/temp_folder.hpp"

namespace qora::test {

class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern holds the real directory
  // name only after the call succeeds.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qora-settings-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Copying is deleted so two objects never remove the same directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Errors go into a discarded error_code so the destructor never throws; a directory that cannot
  // be removed is left behind.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // trunc and binary make the file hold exactly these bytes, with no line-ending translation.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The check comes after the write, so a file that failed to open and a write that failed both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

using qora::testing::names_in;

}  // namespace qora::test
