/*
 * Returns the platform's Documents folder only when it exists as a directory; an error during the
 * check counts as absent.
 */
#include "files/documents_folder.hpp"

#include <system_error>

namespace qora::files {

std::optional<std::filesystem::path> existing_documents_folder(platform::App& app) {
  auto folder = app.user_folder(platform::UserFolder::Documents);
  std::error_code failed;
  if (!folder || !std::filesystem::is_directory(*folder, failed)) return std::nullopt;
  return *folder;
}

}  // namespace qora::files
