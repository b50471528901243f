/*
 * Serves request-side helpers for platform scheme handling. It looks up request headers by name
 * without regard to case, wraps an in-memory string as a BodyReader, and drains any BodyReader
 * into one string under a byte limit. OpenedFile closes its descriptor when destroyed.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/platform.hpp"

namespace qora::platform {

namespace {

// Lengths must match before any byte is compared, so "Accept" matches "accept" but "Accept " does
// not.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

class MemoryBody : public BodyReader {
 public:
  explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> read(char* into, std::size_t capacity) override {
    // Once every byte has been handed out, this returns 0, which read_whole_body takes as the end
    // of the body.
    const std::size_t count = std::min(capacity, bytes_.size() - offset_);
    std::memcpy(into, bytes_.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

constexpr std::size_t kPiece = 1 << 20;

}  // namespace

// Scans in stored order and returns the first match, so a later header with the same name is never
// seen.
std::optional<std::string> SchemeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

BodyReaderPtr body_from_bytes(std::string bytes) {
  return std::make_shared<MemoryBody>(std::move(bytes));
}

// A null body gives an empty string, not nothing. Each round grows by one piece, then shrinks to
// what was actually read. A read error, or a total above limit, gives nothing. Example: limit 10
// and reads of 6 then 6 bytes give a total of 12, so the result is nothing.
std::optional<std::string> read_whole_body(const BodyReaderPtr& body, std::uint64_t limit) {
  std::string bytes;
  if (!body) return bytes;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kPiece);
    const Result<std::size_t> got = body->read(bytes.data() + had, kPiece);
    if (!got) return std::nullopt;
    bytes.resize(had + *got);
    if (bytes.size() > limit) return std::nullopt;
    if (*got == 0) return bytes;
  }
}

// A negative descriptor means no file is open, so nothing is closed.
OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qora::platform
