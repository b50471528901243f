#pragma once
// An opened document as the body of an answer: WebKit reads it from the descriptor as it sends
// it, so a document is never held in memory, and the bytes sent are those of the file as it was
// opened (a save that replaces the file meanwhile makes a new file beside the one being read).
#include <cstdint>
#include <optional>
#include <variant>

#include "files/read_document.hpp"
#include "platform/platform.hpp"

namespace qora::files {

// Nothing when the body is set; otherwise why it could not be. A file that announces no size
// (those of /proc say 0 and hold more) is read here instead, up to the limit.
using BodyRefusal = std::variant<TooLarge, Error>;
std::optional<BodyRefusal> set_document_body(platform::SchemeResponse& response,
                                             const OpenedDocument& document, std::uint64_t limit);

}  // namespace qora::files
