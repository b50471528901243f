#pragma once
// Unpacks a release package (a tar.gz of an install prefix, as `cmake --install` lays it out)
// into a fresh folder. Only the application's own paths may appear in it: its program, its
// resource folder, and its desktop entry, icons and metadata, as plain files and folders.
// Anything else (an absolute path, "..", a link of any kind, a device, a path of another
// program) refuses the whole package. Names are read as UTF-8, as packages are written on the
// build machine, whatever the locale of the user.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace qora::update {

inline constexpr std::string_view kProgramPath = "bin/qora-vantrel";
inline constexpr std::string_view kResourcePath = "share/qora-vantrel";

// Whether a relative path (no "." or ".." component) is one that the application installs:
// its program, anything in its resource folder, or a desktop file of its own.
bool is_application_path(std::string_view relative_path);

// What a package may unpack to. Sizes count as the entries declare them, the holes of sparse
// files included, so that a small package cannot fill the disk; every entry takes a file of the
// file system, so that empty files cannot exhaust its inodes. A release holds a few dozen
// entries, a few thousand with offline pages.
struct ExtractLimits {
  std::uint64_t max_total_bytes = 2ull * 1024 * 1024 * 1024;
  std::uint64_t max_entries = 50000;
};

// Writes the entries of `package` under `destination`, an existing empty folder. On failure the
// folder may hold part of the package; the caller removes it.
Status extract_package(std::string_view package, const std::filesystem::path& destination,
                       const ExtractLimits& limits = {});

}  // namespace qora::update
