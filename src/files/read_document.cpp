#include "files/read_document.hpp"

namespace qora::files {

DocumentOpen open_document(const std::filesystem::path& path, std::uint64_t limit) {
  RegularFileOpen opened = open_regular_file(path, limit);
  if (auto* failure = std::get_if<Error>(&opened)) return std::move(*failure);
  if (std::holds_alternative<TooLarge>(opened)) return TooLarge{};
  auto& file = std::get<OpenedRegularFile>(opened);
  return OpenedDocument{std::make_shared<platform::OpenedFile>(file.file.release()), file.size};
}

DocumentRead read_document(const std::filesystem::path& path, std::uint64_t limit) {
  return read_regular_file(path, limit);
}

DocumentRead read_opened_document(const OpenedDocument& document, std::uint64_t limit) {
  return read_open_file(document.file->fd(), document.size, limit);
}

}  // namespace qora::files
