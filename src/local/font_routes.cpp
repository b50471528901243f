/*
 * Serves the two font routes from a font index. The style sheet is generated from the index's
 * whole font list, and a numbered font is the file at that position in the list, streamed with a
 * content type chosen from its extension.
 */
#include "local/font_routes.hpp"

namespace qora::local {

const office_fonts::FontIndex& font_index_of(platform::App& app) {
  if (const auto managed = app.state<office_fonts::FontIndex>()) return *managed;
  return office_fonts::office_font_index();
}

platform::SchemeResponse font_file_response(const std::filesystem::path& font_file) {
  return local_file_response(font_file, font_content_type(font_file));
}

platform::SchemeResponse answer_font_route(const office_fonts::FontIndex& index,
                                           const std::variant<FontStylesheet, Font>& route) {
  const auto& fonts = index.fonts();
  if (std::holds_alternative<FontStylesheet>(route)) {
    return local_response(200, "text/css; charset=utf-8",
                          office_fonts::office_font_stylesheet(fonts));
  }
  // The number is a position in the index's list: with three fonts only 0, 1 and 2 reach a file,
  // and 3 or more give a 404.
  const std::uint32_t font = std::get<Font>(route).index;
  // A file that disappeared since the index was built is a 404; its entry stays.
  if (font >= fonts.size()) return local_not_found();
  return font_file_response(fonts[font].file_path);
}

}  // namespace qora::local
