/*
 * Answers the requests of the local scheme. serve_local_request hands file-service paths to the
 * file service and answers every other request through answer_local_request. answer_local_request
 * rejects methods other than GET and HEAD, needs both the local mode's folder and a classified
 * route, sends font routes to the font index and the rest to answer_route. Pages are read whole,
 * checked as UTF-8 and filled in with what the request carries, while static files are streamed
 * from an opened descriptor. Every answer is built by local_response, so all of them carry the
 * same two headers.
 */
#include "local/local_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "files/document_body.hpp"
#include "files/file_service.hpp"
#include "files/read_document.hpp"
#include "files/request_target.hpp"
#include "local/font_routes.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace qora::local {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kNotFoundText = "Page absente de l'application.";
// The placeholders that the offline pages carry for what only the request knows.
constexpr std::string_view kTemplatePlaceholder = "qora-modele-demande";
constexpr std::string_view kDocumentIdPlaceholder = "00000000-0000-4000-8000-000000000000";
constexpr std::size_t kMaxTemplateName = 80;

platform::SchemeResponse not_found() {
  return local_response(404, std::string(kPlainText), std::string(kNotFoundText));
}

// Any outcome of read_document other than the bytes themselves, whatever the failure, counts as
// unreadable.
std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  files::DocumentRead read = files::read_document(path);
  if (auto* bytes = std::get_if<std::string>(&read)) return std::move(*bytes);
  return std::nullopt;
}

// A page file of "pages", when it can be read as UTF-8 text.
std::optional<std::string> read_page(const std::filesystem::path& folder, std::string_view name) {
  auto text = read_bytes(folder / "pages" / name);
  // A page that is not valid UTF-8 is treated like a missing one and ends as a 404 through
  // page_response.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is never
  // expanded again and the loop always ends. With an empty value the search resumes at the same
  // place.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

platform::SchemeResponse page_response(std::optional<std::string> text) {
  if (!text) return not_found();
  return local_response(200, std::string(kHtml), std::move(*text));
}

// These are the only characters a template name may hold, so no quote, angle bracket or ampersand
// reaches the page it is written into.
bool is_template_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

platform::SchemeResponse answer_route(const std::filesystem::path& folder, const LocalRoute& route,
                                      const files::RequestTarget& target) {
  if (std::holds_alternative<Home>(route)) return page_response(read_page(folder, "home.html"));
  if (std::holds_alternative<OpenDocument>(route)) {
    return page_response(read_page(folder, "native.html"));
  }
  if (std::holds_alternative<NewDocument>(route)) {
    auto page = read_page(folder, "new.html");
    // A build without the new-document page shows the home page instead of a 404.
    if (!page) return page_response(read_page(folder, "home.html"));
    replace_all(*page, kTemplatePlaceholder, template_name(target.query));
    return page_response(std::move(page));
  }
  if (const auto* editor = std::get_if<Editor>(&route)) {
    auto page = read_page(folder, "editor.html");
    // The id has passed is_uuid, so only hex digits and dashes are written into the page; a
    // missing editor page stays a 404.
    if (page) replace_all(*page, kDocumentIdPlaceholder, editor->id);
    return page_response(std::move(page));
  }
  if (const auto* file = std::get_if<Static>(&route)) {
    return local_file_response(folder / file->relative, static_content_type(file->relative));
  }
  return not_found();  // the font routes are answered from the font index
}

void log_answer(int status, const platform::SchemeRequest& request) {
  // Logging is on whenever the variable exists, whatever its value.
  if (std::getenv("QORA_LOCAL_LOG") == nullptr) return;
  // One write per line, so that lines of concurrent requests never mix.
  const std::string line =
      "[qora-local] " + std::to_string(status) + " " + request.method + " " + request.uri + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

platform::SchemeResponse local_not_found() { return not_found(); }

// A file answered as it is read from the descriptor opened here, never copied into memory.
platform::SchemeResponse local_file_response(const std::filesystem::path& path,
                                             std::string_view content_type) {
  files::DocumentOpen opened = files::open_document(path);
  auto* document = std::get_if<files::OpenedDocument>(&opened);
  if (!document) return not_found();
  // The body starts empty. When set_document_body returns true, the 200 answer is dropped and a
  // 404 is sent instead.
  platform::SchemeResponse response = local_response(200, std::string(content_type), "");
  if (files::set_document_body(response, *document, files::kMaxDocumentBytes)) return not_found();
  return response;
}

platform::SchemeResponse local_response(int status, std::string content_type, std::string body) {
  return {status,
          std::move(content_type),
          {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}},
          std::move(body)};
}

std::string template_name(const std::optional<std::string>& query) {
  if (!query) return {};
  // Only the first "modele" pair is looked at. "modele=lettre-2&modele=x" gives "lettre-2", while
  // a first value of 81 characters, or one holding "<", gives the empty text without trying the
  // later pairs.
  for (auto& [name, value] : url::parse_form_urlencoded(*query)) {
    if (name != "modele") continue;
    if (value.size() > kMaxTemplateName) return {};
    for (char c : value) {
      if (!is_template_character(c)) return {};
    }
    return std::move(value);
  }
  return {};
}

std::optional<std::filesystem::path> standalone_home_page(platform::App& app) {
  const std::filesystem::path resources = app.resource_dir();
  if (resources.empty()) return std::nullopt;
  std::filesystem::path folder = resources / "standalone";
  // The error_code form makes an unreadable folder count as no local mode instead of throwing.
  std::error_code failed;
  if (!std::filesystem::is_regular_file(folder / "pages" / "home.html", failed)) return std::nullopt;
  return folder;
}

platform::SchemeResponse answer_local_request(platform::App& app,
                                              const platform::SchemeRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    return local_response(405, std::string(kPlainText), "");
  }
  const files::RequestTarget target = files::split_request_uri(request.uri);
  const auto folder = standalone_home_page(app);
  const auto route = classify_local_path(target.path);
  // Without the local mode's folder even the font routes, which do not read from it, are answered
  // with a 404.
  if (!folder || !route) return not_found();
  if (const auto* sheet = std::get_if<FontStylesheet>(&*route)) {
    return answer_font_route(font_index_of(app), *sheet);
  }
  if (const auto* font = std::get_if<Font>(&*route)) return answer_font_route(font_index_of(app), *font);
  return answer_route(*folder, *route, target);
}

void serve_local_request(platform::App& app, platform::SchemeRequest request,
                         platform::SchemeResponderPtr responder) {
  const files::RequestTarget target = files::split_request_uri(request.uri);
  if (target.path.starts_with(files::kFileServicePrefix)) {
    // Dialogs and long reads and writes must never hold up the scheme handler, nor one another:
    // file-service requests run on the application's request threads and answer from there.
    // Requests arrive here one after the other, in the page's order, which the saves of a
    // document keep.
    files::start_file_request(app, std::move(request), std::move(responder));
    return;
  }
  // Any exception from the routes becomes an empty 500, so the responder is still called exactly
  // once.
  platform::SchemeResponse response;
  try {
    response = answer_local_request(app, request);
  } catch (const std::exception&) {
    response = local_response(500, std::string(kPlainText), "");
  }
  // Only the requests answered here are logged; the file-service requests returned above are not.
  log_answer(response.status, request);
  responder->respond(std::move(response));
}

}  // namespace qora::local
