/*
 * Picks the content type of a local answer from the extension of a file name. Static files look up
 * their extension, as written, in a fixed table of seventeen entries and fall back to a generic
 * byte stream. Font files are lower-cased first and fall back to TrueType. Both use extension_of,
 * which looks only at the last path component.
 */
#include <array>
#include <utility>

#include "local/local_server.hpp"

namespace qora::local {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kStaticTypes{{
    {"js", "application/javascript; charset=utf-8"},
    {"mjs", "application/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"wasm", "application/wasm"},
}};

// The text after the last "." of the file name, when that "." is not the name's first character.
std::optional<std::string> extension_of(const std::filesystem::path& path) {
  std::string_view name = path.native();
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  // Only the last component counts: for "static/lib.v2/app.min.js" the name is "app.min.js" and
  // the extension is "js".
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".env" has none and is served as
  // "application/octet-stream".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

}  // namespace

std::string_view static_content_type(const std::filesystem::path& relative) {
  const auto extension = extension_of(relative);
  if (!extension) return kOctetStream;
  for (const auto& [known, type] : kStaticTypes) {
    if (*extension == known) return type;
  }
  return kOctetStream;
}

std::string_view font_content_type(const std::filesystem::path& font_file) {
  // No extension and an unknown one both end as "font/ttf"; "Serif.OTF" is lower-cased to "otf"
  // and gives "font/otf".
  std::string extension = extension_of(font_file).value_or("");
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "otf") return "font/otf";
  if (extension == "ttc") return "font/collection";
  return "font/ttf";
}

}  // namespace qora::local
