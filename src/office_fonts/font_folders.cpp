#include <algorithm>
#include <system_error>

#include "office_fonts/font_reader.hpp"
#include "office_fonts/office_fonts.hpp"

namespace qora::office_fonts {
namespace {

bool has_font_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().native();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

bool name_already_indexed(const std::vector<FontFace>& fonts, const std::filesystem::path& file) {
  return std::any_of(fonts.begin(), fonts.end(), [&](const FontFace& font) {
    return font.file_path.filename().native() == file.filename().native();
  });
}

}  // namespace

std::vector<std::filesystem::path> office_font_dirs(
    const std::vector<std::filesystem::path>& candidates) {
  std::vector<std::filesystem::path> folders;
  for (const auto& candidate : candidates) {
    std::error_code failed;
    if (std::filesystem::is_directory(candidate, failed)) folders.push_back(candidate);
  }
  return folders;
}

std::vector<std::filesystem::path> font_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    // Only the name counts: the entry's type is found out when it is read.
    if (has_font_extension(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return files;
}

std::vector<FontFace> scan_office_fonts(const std::vector<std::filesystem::path>& candidates) {
  std::vector<FontFace> fonts;
  for (const auto& folder : office_font_dirs(candidates)) {
    for (const auto& file : font_files(folder)) {
      // The first folder that holds a file name wins; letter case counts.
      if (name_already_indexed(fonts, file)) continue;
      if (auto font = read_font_file(file)) fonts.push_back(std::move(*font));
    }
  }
  return fonts;
}

}  // namespace qora::office_fonts
