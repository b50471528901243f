#include "files/path_text.hpp"

#include "util/utf8.hpp"

namespace qora::files {

std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> out;
  std::size_t pos = 0;
  if (!path.empty() && path.front() == '/') {
    out.push_back({ComponentKind::Root, path.substr(0, 1)});
    pos = 1;
  }
  bool first = out.empty();
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "." && first) {
      out.push_back({ComponentKind::CurrentDir, part});
    } else if (part == "..") {
      out.push_back({ComponentKind::ParentDir, part});
    } else if (!part.empty() && part != ".") {
      out.push_back({ComponentKind::Normal, part});
    }
    first = false;
    pos = end + 1;
  }
  return out;
}

std::filesystem::path lexically_normal_path(const std::filesystem::path& path) {
  const auto components = path_components(path.native());
  const bool absolute = !components.empty() && components.front().kind == ComponentKind::Root;
  std::vector<std::string_view> kept;
  for (const auto& component : components) {
    if (component.kind == ComponentKind::Normal) {
      kept.push_back(component.text);
    } else if (component.kind == ComponentKind::ParentDir) {
      // A relative path cannot climb above where it starts without losing what it names.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(component.text);
      }
    }
  }
  if (kept.empty()) return std::filesystem::path(absolute ? "/" : ".");
  std::string text;
  for (const std::string_view part : kept) {
    if (absolute || !text.empty()) text += '/';
    text += part;
  }
  return std::filesystem::path(std::move(text));
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_components(a.native()) == path_components(b.native());
}

std::string file_name_text(const std::filesystem::path& path) {
  const auto components = path_components(path.native());
  if (components.empty() || components.back().kind != ComponentKind::Normal) return {};
  return to_valid_utf8(components.back().text);
}

std::string parent_text(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  const auto components = path_components(text);
  if (components.empty()) return {};
  const ComponentKind last = components.back().kind;
  if (last == ComponentKind::Root) return {};
  if (components.size() == 1) return {};  // a relative name alone: its parent is the empty path
  // The text up to the start of the last component, with the separators before it removed
  // (but the root kept).
  const std::string_view last_text = components.back().text;
  std::size_t end = static_cast<std::size_t>(last_text.data() - text.data());
  while (end > 1 && text[end - 1] == '/') --end;
  // Drop "." components that sat just before the last one ("a/./b" has the parent "a").
  std::string_view prefix = text.substr(0, end);
  while (prefix.ends_with("/.")) {
    if (prefix == "/.") {
      prefix = "/";
      break;
    }
    prefix.remove_suffix(2);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
  }
  return to_valid_utf8(prefix);
}

}  // namespace qora::files
