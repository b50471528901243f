/*
 * Sets an answer's body either to the opened file itself, when it reports a size, or to its bytes
 * read into memory up to the limit.
 */
#include "files/document_body.hpp"

namespace qora::files {

std::optional<BodyRefusal> set_document_body(platform::SchemeResponse& response,
                                             const OpenedDocument& document, std::uint64_t limit) {
  if (document.size > 0) {
    response.body.clear();
    response.file_body = platform::FileBody{document.file, document.size};
    return std::nullopt;
  }
  DocumentRead read = read_opened_document(document, limit);
  if (auto* failure = std::get_if<Error>(&read)) return std::move(*failure);
  if (std::holds_alternative<TooLarge>(read)) return TooLarge{};
  response.body = std::move(std::get<std::string>(read));
  // Each branch sets one body field and clears the other, so the response carries a single body.
  response.file_body.reset();
  return std::nullopt;
}

}  // namespace qora::files
