/*
 * Builds the font list lazily. The first fonts() call scans the folders once under call_once,
 * concurrent first callers wait for it, and later calls return the stored list.
 */
#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {

FontIndex::FontIndex(std::vector<std::filesystem::path> candidate_folders)
    : candidate_folders_(std::move(candidate_folders)) {}

const std::vector<FontFace>& FontIndex::fonts() const {
  std::call_once(built_, [this] { fonts_ = scan_office_fonts(candidate_folders_); });
  return fonts_;
}

const FontIndex& office_font_index() {
  // Fonts installed later are seen after a restart.
  static const FontIndex index({std::filesystem::path(kOfficeFontFolder)});
  return index;
}

}  // namespace qora::office_fonts
