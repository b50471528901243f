#include "files/documents_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace qora::files {
namespace {

// The value of XDG_DOCUMENTS_DIR in the shell-like syntax of "user-dirs.dirs":
// XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path in quotes.
std::optional<std::filesystem::path> from_user_dirs(std::string_view text,
                                                    const std::filesystem::path& home) {
  std::istringstream lines{std::string(text)};
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    const std::size_t value_start = start + kKey.size();
    const std::size_t close = line.find('"', value_start);
    if (close == std::string::npos) continue;
    const std::string value = line.substr(value_start, close - value_start);
    if (value.starts_with("$HOME/")) {
      found = home / value.substr(6);
    } else if (value == "$HOME") {
      found = home;
    } else if (value.starts_with("/")) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> documents_folder_for(
    const EnvironmentLookup& environment, const std::optional<std::string>& user_dirs) {
  const auto home = environment("HOME");
  if (!home || home->empty()) return std::nullopt;
  if (const auto direct = environment("XDG_DOCUMENTS_DIR"); direct && direct->starts_with("/")) {
    return std::filesystem::path(*direct);
  }
  if (user_dirs) {
    if (auto named = from_user_dirs(*user_dirs, *home)) return named;
  }
  return std::filesystem::path(*home) / "Documents";
}

std::optional<std::filesystem::path> existing_documents_folder() {
  const EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  std::optional<std::string> user_dirs;
  std::filesystem::path config_home;
  if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && xdg->starts_with("/")) {
    config_home = *xdg;
  } else if (const auto home = environment("HOME"); home && !home->empty()) {
    config_home = std::filesystem::path(*home) / ".config";
  }
  if (!config_home.empty()) {
    std::ifstream in(config_home / "user-dirs.dirs", std::ios::binary);
    if (in) user_dirs.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto folder = documents_folder_for(environment, user_dirs);
  std::error_code failed;
  if (!folder || !std::filesystem::is_directory(*folder, failed)) return std::nullopt;
  return folder;
}

}  // namespace qora::files
