#pragma once
// Writing a document back to disk so that a reader, or a crash, sees either the old bytes or the
// new ones: the bytes go to a temporary file of this write's own beside the document,
// ".{name}.{random}.qora-tmp", which is then renamed over it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "util/result.hpp"

namespace qora::files {

inline constexpr std::string_view kTemporarySuffix = ".qora-tmp";
// The longest file name when the file system does not say (Linux's NAME_MAX).
inline constexpr std::size_t kDefaultNameMax = 255;

// The name of a temporary file beside the document named `document_name`: "." + that name + "."
// + `unique` + ".qora-tmp", at most `name_max` bytes: the document's name is shortened as needed,
// never in the middle of a UTF-8 character.
std::string temporary_name(std::string_view document_name, std::string_view unique,
                           std::size_t name_max);

// How the temporary file is given the document's permission bits. Tests stand in for a file
// system that keeps none.
class FileModes {
 public:
  virtual ~FileModes() = default;
  // 0, or the errno of the failure.
  virtual int set(int fd, mode_t mode) const;
};

// Writes `bytes` to `target`. When `target` is a symbolic link, the file it points to is written
// and the link stays. The temporary file is a new file of this write's own: unnamed until its bytes
// are on disk where the file system allows it, and otherwise created exclusively under a name that
// fits the folder's limit, with a random part drawn again while the name is taken; no file that
// this write did not make is ever opened or removed. It gets the document's permission bits,
// reaches the disk before the rename, and goes when writing it fails. When the rename itself fails
// (a bind-mounted document, another user's document in a sticky folder), the bytes are written over
// the document in place: the room they need is taken first, while the document is still whole, and
// the temporary file is removed only once the document holds them all on disk; when that write
// fails the temporary file stays, the only whole copy of the new bytes, and the error names it.
// Two writes of the same document in this process never overlap.
// The error is the system's description of the failed step.
Status write_atomically(const std::filesystem::path& target, std::string_view bytes,
                        const FileModes& modes = FileModes{});

enum class WriteFailureKind { TooLarge, BodyUnreadable, System };
struct WriteFailure {
  WriteFailureKind kind;
  std::string text;  // the reason, for BodyUnreadable and System
};

// The same write, from a request body read piece by piece straight into the temporary file, so
// that no copy of it is held in memory. A body longer than `limit` bytes is not read past the
// first piece that goes over it, and leaves the document as it was; so does a body that cannot
// be read. nullptr is the empty body.
std::optional<WriteFailure> write_body_atomically(const std::filesystem::path& target,
                                                  const platform::BodyReaderPtr& body,
                                                  std::uint64_t limit);

}  // namespace qora::files
