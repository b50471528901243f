#pragma once
// Writing a document back to disk so that a reader, or a crash, sees either the old bytes or the
// new ones, and nobody gains access to it: the bytes go to a temporary file of this write's own
// beside the document, ".{name}.{random}.qora-tmp", which is then renamed over it.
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

// Writes `bytes` to `target`, the document's path with its links resolved when it was opened
// (see register_file). What stands at that path now is never followed: a link, a named pipe, a
// device or a folder put there since is refused, and so is a link put in place of any folder on
// the way (util/folder_without_links.hpp), and a document this user may not write
// (the kernel's own rules, access lists included); nothing is written then. A missing document
// is created. The temporary file (util/temporary_file.hpp) is the owner's alone until it gets the
// document's owner and group, its extended attributes (its access list among them) and its
// permission bits, so that the save gives nobody more access than the document gave; a file
// system that keeps no permission bits is no error. It reaches the disk before the rename, and
// goes when anything fails before the document is touched. When the document's owner or group
// cannot be given to it (another user's document), or the rename itself fails (a bind-mounted
// document, another user's document in a sticky folder), the bytes are written over the
// document in place under the advisory lock (flock) that other programs writing it in place
// take: the room they need is taken first, while the document is still whole, and the temporary
// file is removed only once the document holds them all on disk; when that write fails after the
// document was cut, the temporary file stays, the only whole copy of the new bytes, and the error
// names it. Two writes of the same document in this process never
// overlap. The error is the system's description of the failed step, or the French one of what
// stands in the document's place.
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
