// Reads arbitrary bytes as the path of a "qora-local" request and as its query. Any page loaded in
// a web view can ask for such paths: a static file must never be looked up outside "static".
#include <string>
#include <string_view>
#include <variant>

#include "files/request_target.hpp"
#include "fuzz_check.hpp"
#include "local/local_server.hpp"

using qora::fuzz::check;

namespace {

void check_static(const std::filesystem::path& relative) {
  check(relative.is_relative(), "a static file named by an absolute path");
  auto part = relative.begin();
  check(part != relative.end() && *part == "static", "a static file outside \"static\"");
  for (; part != relative.end(); ++part) check(*part != "..", "a static path that climbs out");
  // Every system call would cut the name at a NUL and open another file than the one classified.
  check(relative.native().find('\0') == std::string::npos, "a NUL in a static path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qora::fuzz::as_text(data, size);

  if (const auto route = qora::local::classify_local_path(text)) {
    if (const auto* file = std::get_if<qora::local::Static>(&*route)) check_static(file->relative);
    if (const auto* editor = std::get_if<qora::local::Editor>(&*route)) {
      check(qora::local::is_uuid(editor->id), "an editor page whose id is no UUID");
    }
    if (const auto* file = std::get_if<qora::local::Static>(&*route)) {
      (void)qora::local::static_content_type(file->relative);
      (void)qora::local::font_content_type(file->relative);
    }
  }
  if (qora::local::is_uuid(text)) check(text.size() == 36, "a UUID of another length");

  // Query decoding, as the new-document page and the file service read their query.
  const std::optional<std::string> query(text);
  const std::string name = qora::local::template_name(query);
  check(name.size() <= 80, "a template name too long");
  for (const char c : name) {
    check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-',
          "a template name with another character");
  }
  (void)qora::files::query_param(query, "fichier");
  (void)qora::files::query_param(query, "modifie");
  return 0;
}
