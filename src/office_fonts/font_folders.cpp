#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_set>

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
  // The file names of the fonts indexed so far, looked up in constant time: a large font
  // collection must not make the first style-sheet request wait.
  std::unordered_set<std::string> indexed_names;
  for (const auto& folder : office_font_dirs(candidates)) {
    for (const auto& file : font_files(folder)) {
      // The first folder that holds a file name wins; letter case counts. Only a file that was
      // indexed claims its name.
      std::string name = file.filename().native();
      if (indexed_names.contains(name)) continue;
      if (auto font = read_font_file(file)) {
        fonts.push_back(std::move(*font));
        indexed_names.insert(std::move(name));
      }
    }
  }
  return fonts;
}

}  // namespace qora::office_fonts
