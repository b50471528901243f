#pragma once
// Paths read component by component, the way the registry and the replies of the file service
// need them: "/a//b/" and "/a/b" name the same file, and the name and folder of a path are texts.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qora::files {

enum class ComponentKind { Root, CurrentDir, ParentDir, Normal };

struct PathComponent {
  ComponentKind kind;
  std::string_view text;
  bool operator==(const PathComponent&) const = default;
};

// The components of a path text: a leading "/" is the root, a leading "." the current folder;
// empty components (from "//" or a final "/") and "." after the first component are dropped.
std::vector<PathComponent> path_components(std::string_view path);

// The path with no "." or ".." components and no repeated or final "/": ".." takes away the
// component before it (at the root it stays at the root). Symbolic links are not resolved: a link
// is the user's own name for a file, and the result names what the text names only when no
// component before a ".." is a link. A relative path stays relative ("." when nothing is left).
std::filesystem::path lexically_normal_path(const std::filesystem::path& path);

// Whether two paths name the same place component by component (letter case counts; links are
// not followed).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The last component when it is an ordinary name, else the empty text; invalid UTF-8 replaced.
std::string file_name_text(const std::filesystem::path& path);

// The path without its last component, as text ("/" for a file at the root; the empty text when
// there is no parent); invalid UTF-8 replaced.
std::string parent_text(const std::filesystem::path& path);

}  // namespace qora::files
