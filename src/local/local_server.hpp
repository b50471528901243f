#pragma once
// The server behind "qora-local://localhost": the offline pages of the local mode and their
// static files, the Office font style sheet and font files, and the hand-over of every
// "/__fichier__/" request to the file service on the application's request threads. Static and
// font files are answered from the file opened once, streamed, never copied into memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.hpp"

namespace qora::local {

// The kinds of local path.
struct Home {
  bool operator==(const Home&) const = default;
};
struct NewDocument {
  bool operator==(const NewDocument&) const = default;
};
struct OpenDocument {
  bool operator==(const OpenDocument&) const = default;
};
struct Editor {
  std::string id;  // as written in the path, letter case kept
  bool operator==(const Editor&) const = default;
};
struct Static {
  std::filesystem::path relative;  // "static" joined with the rest of the request path
  bool operator==(const Static&) const = default;
};
struct FontStylesheet {
  bool operator==(const FontStylesheet&) const = default;
};
struct Font {
  std::uint32_t index;
  bool operator==(const Font&) const = default;
};
using LocalRoute =
    std::variant<Home, NewDocument, OpenDocument, Editor, Static, FontStylesheet, Font>;

// The route of a request path (without its query), or nothing. Paths that would leave the
// "static" folder ("..", a leading "." or "/") have no route.
std::optional<LocalRoute> classify_local_path(std::string_view path);

// 36 bytes: hex digits with "-" at positions 8, 13, 18 and 23.
bool is_uuid(std::string_view text);

// The folder "standalone" of the resource folder when it holds "pages/home.html" as a regular
// file, asked anew at every call; nothing when this build has no local mode.
std::optional<std::filesystem::path> standalone_home_page(platform::App& app);

// An answer with "Cache-Control: no-cache" and "X-Content-Type-Options: nosniff".
platform::SchemeResponse local_response(int status, std::string content_type, std::string body);

// The one answer for every missing page, file, font or route: 404 "Page absente de l'application."
platform::SchemeResponse local_not_found();

// A file answered 200 from the descriptor opened for it, streamed rather than copied into memory;
// 404 when it cannot be opened as a regular file within the size limit.
platform::SchemeResponse local_file_response(const std::filesystem::path& path,
                                             std::string_view content_type);

// The template name of the new-document page: the first "modele" value of the query when it is
// at most 80 ASCII letters, digits, "_" or "-"; otherwise the empty text.
std::string template_name(const std::optional<std::string>& query);

// Content types by extension, as written for static files, lower-cased for font files.
std::string_view static_content_type(const std::filesystem::path& relative);
std::string_view font_content_type(const std::filesystem::path& font_file);

// The answer to a request that is not for the file service.
platform::SchemeResponse answer_local_request(platform::App& app,
                                              const platform::SchemeRequest& request);

// The scheme handler of "qora-local". Answers every request exactly once: directly, or from the
// file service's request thread for "/__fichier__/" paths.
void serve_local_request(platform::App& app, platform::SchemeRequest request,
                         platform::SchemeResponderPtr responder);

}  // namespace qora::local
