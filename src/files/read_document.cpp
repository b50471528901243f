/*
 * Opens or reads a document within a byte limit, by plain path or, for registered documents,
 * refusing links. An opened file becomes a DocumentOpen whose shared descriptor an answer can
 * stream, and read_opened_document reads on from it.
 */
#include "files/read_document.hpp"

namespace qora::files {

namespace {

DocumentOpen document_of(RegularFileOpen opened) {
  if (auto* failure = std::get_if<Error>(&opened)) return std::move(*failure);
  if (std::holds_alternative<TooLarge>(opened)) return TooLarge{};
  auto& file = std::get<OpenedRegularFile>(opened);
  // release() hands the descriptor to the shared OpenedFile, so that the answer's body, not this
  // open result, closes it.
  return OpenedDocument{std::make_shared<platform::OpenedFile>(file.file.release()), file.size};
}

}  // namespace

DocumentOpen open_document(const std::filesystem::path& path, std::uint64_t limit) {
  return document_of(open_regular_file(path, limit));
}

DocumentOpen open_registered_document(const std::filesystem::path& path, std::uint64_t limit) {
  return document_of(open_regular_file_without_links(path, limit));
}

DocumentRead read_document(const std::filesystem::path& path, std::uint64_t limit) {
  return read_regular_file(path, limit);
}

DocumentRead read_opened_document(const OpenedDocument& document, std::uint64_t limit) {
  return read_open_file(document.file->fd(), document.size, limit);
}

}  // namespace qora::files
