#include "files/path_text.hpp"
#include "local/local_server.hpp"
#include "module/flavour.hpp"

namespace qora::local {
namespace {

constexpr std::string_view kFontPrefix = "/__polices__/";
constexpr std::string_view kStaticPrefix = "/static/";
constexpr std::string_view kLocalRoot = "/dalvor/local/";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<LocalRoute> classify_font(std::string_view rest) {
  if (rest == "office.css") return FontStylesheet{};
  if (rest.empty() || rest.size() > 5) return std::nullopt;
  std::uint32_t index = 0;
  for (char c : rest) {
    if (!is_ascii_digit(c)) return std::nullopt;
    index = index * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return Font{index};
}

// Only ordinary names may follow "/static/": nothing that climbs out of the folder or starts
// from the root. The path is taken as the engine sent it, without percent-decoding, so "%2e%2e"
// is an ordinary (missing) name here. A NUL would end the name in the system calls, which would
// then open another file (or a folder, "..\0") than the one classified here.
std::optional<LocalRoute> classify_static(std::string_view rest) {
  if (rest.empty() || rest.find('\0') != std::string_view::npos) return std::nullopt;
  for (const auto& component : files::path_components(rest)) {
    if (component.kind != files::ComponentKind::Normal) return std::nullopt;
  }
  return Static{std::filesystem::path("static") / std::string(rest)};
}

std::optional<LocalRoute> classify_page(std::string_view rest) {
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return Home{};
  if (rest == "ouvrir") return OpenDocument{};
  if (rest == "nouveau") return NewDocument{};
  if (is_uuid(rest)) return Editor{std::string(rest)};
  return std::nullopt;
}

}  // namespace

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

std::optional<LocalRoute> classify_local_path(std::string_view path) {
  if (path.starts_with(kFontPrefix)) return classify_font(path.substr(kFontPrefix.size()));
  if (path.starts_with(kStaticPrefix)) return classify_static(path.substr(kStaticPrefix.size()));
  // "/dalvor/local/" and the module id, without the final slash.
  const std::string home = std::string(kLocalRoot) + std::string(module::FLAVOUR.module);
  if (path.starts_with(home)) return classify_page(path.substr(home.size()));
  return std::nullopt;
}

}  // namespace qora::local
