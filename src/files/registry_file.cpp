#include "files/registry_file.hpp"

#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "files/read_document.hpp"
#include "util/durable_write.hpp"
#include "util/unreadable_file.hpp"
#include "util/utf8.hpp"

namespace qora::files {

std::optional<std::vector<FileEntry>> decode_registry(std::string_view text) {
  // A byte-order mark is not JSON white space: such a file counts as malformed.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_array()) return std::nullopt;
  std::vector<FileEntry> entries;
  entries.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_array() || element.size() != 2 || !element[0].is_string() ||
        !element[1].is_string()) {
      return std::nullopt;
    }
    std::filesystem::path path(element[1].get<std::string>());
    // A relative path would be saved into whatever folder the program runs in.
    if (!path.is_absolute()) continue;
    entries.push_back({element[0].get<std::string>(), std::move(path)});
  }
  return entries;
}

std::vector<FileEntry> parse_registry(std::string_view text) {
  return decode_registry(text).value_or(std::vector<FileEntry>{});
}

std::string serialize_registry(const std::vector<FileEntry>& entries) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& entry : entries) {
    if (!is_valid_utf8(entry.token) || !is_valid_utf8(entry.path.native())) continue;
    array.push_back(nlohmann::json::array({entry.token, entry.path.native()}));
  }
  return array.dump();
}

std::shared_ptr<Files> load_files(const std::filesystem::path& registry_path) {
  std::vector<FileEntry> entries;
  DocumentRead read = read_document(registry_path, kMaxConfigurationFileBytes);
  if (const auto* text = std::get_if<std::string>(&read)) entries = parse_registry(*text);
  return std::make_shared<Files>(registry_path, std::move(entries));
}

void write_registry(const std::filesystem::path& registry_path,
                    const std::vector<FileEntry>& entries) {
  std::error_code ignored;
  std::filesystem::create_directories(registry_path.parent_path(), ignored);
  // The registry started empty without a file it could not read: that file is the user's list
  // all the same, and is kept before anything replaces it.
  const auto is_registry = [](std::string_view text) { return decode_registry(text).has_value(); };
  if (!set_aside_unreadable(registry_path, is_registry)) return;
  (void)replace_file_durably(registry_path, serialize_registry(entries), "");
}

}  // namespace qora::files
