#include "shell/document_types.hpp"

#include <algorithm>
#include <system_error>

#include "files/path_text.hpp"
#include "module/flavour.hpp"
#include "util/utf8.hpp"

namespace qora::shell {
namespace {

// The text after the last dot of the last component; "" when there is none. "a/b.xlsx/." ends in
// "b.xlsx"; "a/.." ends in no name at all.
std::string lowered_extension(const std::filesystem::path& path) {
  const auto components = files::path_components(path.native());
  if (components.empty() || components.back().kind != files::ComponentKind::Normal) return {};
  const std::string_view name = components.back().text;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension;
}

}  // namespace

bool supported_extension(const std::filesystem::path& path, std::string_view module_id) {
  // The accepted extensions are ASCII, so an extension that is not UTF-8 never matches.
  const std::string extension = lowered_extension(path);
  if (extension.empty()) return false;
  const auto accepted = module::extensions_for_module(module_id);
  return std::find(accepted.begin(), accepted.end(), extension) != accepted.end();
}

std::optional<std::filesystem::path> document_argument(std::string_view argument,
                                                       std::string_view module_id,
                                                       const std::filesystem::path& working_dir) {
  if (!argument.empty() && argument.front() == '-') return std::nullopt;
  if (argument.find("://") != std::string_view::npos) return std::nullopt;
  if (!is_valid_utf8(argument)) return std::nullopt;
  std::filesystem::path path(argument);
  if (path.is_relative()) {
    // Another process's relative path means nothing in this one's folder.
    if (!working_dir.is_absolute()) return std::nullopt;
    path = working_dir / path;
  }
  std::error_code failed;
  if (!std::filesystem::is_regular_file(path, failed)) return std::nullopt;
  if (!supported_extension(argument, module_id)) return std::nullopt;
  return path;
}

std::vector<std::filesystem::path> supported_file_args(std::span<const std::string> args,
                                                       std::string_view module_id,
                                                       const std::filesystem::path& working_dir) {
  std::vector<std::filesystem::path> documents;
  for (const auto& argument : args) {
    if (auto document = document_argument(argument, module_id, working_dir)) {
      documents.push_back(std::move(*document));
    }
  }
  return documents;
}

}  // namespace qora::shell
