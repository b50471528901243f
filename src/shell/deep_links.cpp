/*
 * Turns a deep link into a page of this flavour's module and opens it. parse_deep_link checks the
 * scheme and host, takes the first "path" pair of the query, refuses values that could leave the
 * platform's pages, and matches the route before query or fragment against deep_link_modules().
 * route_deep_link tries "main", then the local equivalent from to_local_path, and otherwise shows
 * the launcher. handle_deep_link_urls checks the whole event payload before routing any link.
 */
#include "shell/deep_links.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/config.hpp"
#include "module/flavour.hpp"
#include "shell/windows.hpp"
#include "util/text.hpp"
#include "util/url.hpp"

namespace qora::shell {
namespace {

constexpr std::string_view kDeepLinkHost = "open";
constexpr std::string_view kPathKey = "path";
constexpr std::size_t kDocumentIdLength = 36;

// The modules whose pages this build may open from a deep link: its own, and only its own.
std::span<const std::string_view> deep_link_modules() {
  // Built once, on first call, from the module list filtered to this flavour's module. If that
  // module is not in the list, the span is empty and no route is ever accepted.
  static const std::vector<std::string_view> modules = [] {
    std::vector<std::string_view> own;
    for (const auto id : module::MODULE_IDS) {
      if (id == module::FLAVOUR.module) own.push_back(id);
    }
    return own;
  }();
  return modules;
}

bool is_hex_digit_or_hyphen(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// A value that could leave the platform's own pages once resolved against the server: another
// host ("//"), a backslash that browsers read as a slash, or a climb out of the route ("..").
bool is_refused_path_value(std::string_view value) {
  // A value is refused anywhere ".." occurs, not only as a path step: "/dalvor/m/../x/" and
  // "/dalvor/m/a..b/" both fail.
  return value.empty() || value.front() != '/' || value.starts_with("//") ||
         value.find('\\') != std::string_view::npos || value.find("..") != std::string_view::npos ||
         has_control_character(value);
}

}  // namespace

std::optional<std::string> parse_deep_link(std::string_view link) {
  const std::optional<url::Url> parsed = url::parse(link);
  if (!parsed) return std::nullopt;
  if (parsed->scheme() != lib::kDeepLinkScheme || parsed->host_text() != kDeepLinkHost) {
    return std::nullopt;
  }
  const url::FormPairs pairs = url::parse_form_urlencoded(parsed->query().value_or(""));
  // find_if keeps the first "path" pair; any later pair with the same key is ignored.
  const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                 [](const auto& p) { return p.first == kPathKey; });
  if (pair == pairs.end()) return std::nullopt;
  const std::string& value = pair->second;
  if (is_refused_path_value(value)) return std::nullopt;
  // The route stops at the first '?' or '#': "/dalvor/m/nouveau/?a=1#b" is checked as
  // "/dalvor/m/nouveau/", but the whole value, query and fragment included, is returned.
  const std::string_view route = std::string_view(value).substr(0, value.find_first_of("?#"));
  if (!is_deep_link_route(route, deep_link_modules())) return std::nullopt;
  return value;
}

bool is_deep_link_route(std::string_view route, std::span<const std::string_view> module_ids) {
  for (const auto module_id : module_ids) {
    const std::string app_home = "/dalvor/app/" + std::string(module_id) + "/";
    if (route == app_home) return true;
    const std::string module_prefix = "/dalvor/" + std::string(module_id) + "/";
    if (!route.starts_with(module_prefix)) continue;
    const std::string_view rest = route.substr(module_prefix.size());
    if (rest == "nouveau/") return true;
    // A document page needs exactly 37 characters after the prefix, the last being '/'. The 36
    // before it may be any mix of hex digits and hyphens; where the hyphens fall is not checked.
    if (rest.size() == kDocumentIdLength + 1 && rest.back() == '/' &&
        std::all_of(rest.begin(), rest.end() - 1, is_hex_digit_or_hyphen)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> to_local_path(std::string_view platform_path) {
  const std::string module_id(module::FLAVOUR.module);
  // Only these two exact paths have a local page; a document-id page, or either path with a
  // fragment, gives nothing.
  if (platform_path == "/dalvor/app/") return "/dalvor/local/" + module_id + "/";
  if (platform_path == "/dalvor/" + module_id + "/nouveau/") {
    return "/dalvor/local/" + module_id + "/nouveau/";
  }
  return std::nullopt;
}

void route_deep_link(platform::App& app, std::string_view link) {
  const std::optional<std::string> path = parse_deep_link(link);
  if (!path) {
    // Any link that fails parse_deep_link brings the launcher forward rather than being dropped
    // silently.
    show_settings_window(app, false);
    return;
  }
  if (open_platform_window(app, *path)) return;
  // Without the platform, the local mode may still have the same page; only the query is cut,
  // so a fragment keeps the path from matching.
  const std::optional<std::string> local = to_local_path(path->substr(0, path->find('?')));
  if (!local || !open_local_window(app, *local)) show_settings_window(app, false);
}

void handle_deep_link_urls(platform::App& app, const std::string& payload) {
  const nlohmann::json links = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!links.is_array()) return;
  std::vector<std::string> texts;
  for (const auto& link : links) {
    // One element that is not a string, or not a parsable URL, ends the handler before any link is
    // routed, so a payload is acted on whole or not at all.
    if (!link.is_string()) return;
    const std::optional<url::Url> parsed = url::parse(link.get<std::string>());
    if (!parsed) return;
    // The link is routed in its normalised href form, not as the raw text of the payload.
    texts.push_back(parsed->href());
  }
  for (const auto& text : texts) route_deep_link(app, text);
}

}  // namespace qora::shell
