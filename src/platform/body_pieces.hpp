#pragma once
// A request body read piece by piece into one buffer that grows with it: the first piece is
// small, as most bodies are (a page's state, a small document), and each piece that fills the
// buffer doubles it, up to `largest`, so that a large body still takes few trips. The buffer is
// taken only once there is a body to read, reused for all its pieces, and never zero-filled: a
// large block of its own for every request, taken and dropped request after request, would cut
// the heap into pieces that a long session never gives back.
#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::platform {

inline constexpr std::size_t kFirstBodyPiece = std::size_t{16} << 10;
inline constexpr std::size_t kLargestBodyPiece = std::size_t{1} << 20;

class BodyPieces {
 public:
  explicit BodyPieces(BodyReader& body, std::size_t largest = kLargestBodyPiece);

  // The next piece of the body, empty at its end, or the reason it cannot be read. Valid until
  // the next call.
  Result<std::string_view> next();

 private:
  BodyReader& body_;
  const std::size_t largest_;
  std::size_t size_ = 0;
  std::size_t last_ = 0;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace qora::platform
