/*
 * Reads a request body through one reused buffer that grows only when a read fills it.
 */
#include "platform/body_pieces.hpp"

#include <algorithm>

namespace qora::platform {

BodyPieces::BodyPieces(BodyReader& body, std::size_t largest)
    : body_(body), largest_(std::max<std::size_t>(largest, 1)) {}

Result<std::string_view> BodyPieces::next() {
  // With the defaults the buffer is 16384 bytes, then 32768 after a full read, and so on up to
  // 1048576; a `largest` of 0 is raised to 1.
  if (!buffer_ || (last_ == size_ && size_ < largest_)) {
    size_ = buffer_ ? std::min(size_ * 2, largest_) : std::min(kFirstBodyPiece, largest_);
    buffer_.reset();  // the smaller one goes before the larger one is taken
    buffer_ = std::make_unique_for_overwrite<char[]>(size_);
  }
  const Result<std::size_t> got = body_.read(buffer_.get(), size_);
  if (!got) return got.error();
  last_ = *got;
  return std::string_view(buffer_.get(), *got);
}

}  // namespace qora::platform
