#pragma once
// The two font routes of the local scheme: the Office font style sheet and the font files, both
// answered from the Office font index.
#include <filesystem>

#include "local/local_server.hpp"
#include "office_fonts/office_fonts.hpp"

namespace qora::local {

// The index the application manages, when it manages one (tests give theirs); otherwise the
// process's index over the Office font folder. Either is built on its first use.
const office_fonts::FontIndex& font_index_of(platform::App& app);

// The answer to "/__polices__/office.css" or "/__polices__/{index}".
platform::SchemeResponse answer_font_route(const office_fonts::FontIndex& index,
                                           const std::variant<FontStylesheet, Font>& route);

// The font file's bytes as they are now, with their content type; 404 when it cannot be read.
platform::SchemeResponse font_file_response(const std::filesystem::path& font_file);

}  // namespace qora::local
