#pragma once
// Writing files so that a crash or a power cut leaves either the old bytes or the new ones under
// their name, never a torn or empty file. The steps are shared by every writer of the shell; each
// writer keeps its own naming of the temporary file and its own answer to a failed step.
#include <filesystem>
#include <string_view>

#include "util/file_descriptor.hpp"
#include "util/result.hpp"

namespace qora {

// Each step answers 0, or the errno of what failed; an interrupted call is retried.

int write_all(int fd, std::string_view bytes);

// Copies what the open file `from` holds, from its start, into the open file `to` at its offset;
// the offset of `from` stays as it was.
int copy_from_start(int from, int to);

// Flushes what was written to the open file `fd` to disk; the file stays open.
int flush_to_disk(int fd);

// Flushes what was written to `file` to disk and closes it. The close counts: a write error can
// be deferred until then (NFS).
int flush_and_close(Descriptor& file);

// Writes `bytes` to `file`, flushes them to disk and closes it. The close counts: a write error
// can be deferred until then (NFS).
int write_flush_and_close(Descriptor& file, std::string_view bytes);

// Flushes `folder` itself, so that a name just made or renamed in it survives a crash. A file
// system that cannot flush a folder (EINVAL) has done what it can: that is no failure.
int flush_folder(const std::filesystem::path& folder);

// The same for a folder already open.
int flush_open_folder(int folder);

// Writes `bytes` to a new temporary file of this write's own beside `target`
// (util/temporary_file.hpp: unnamed while it is written, else "<name>.<random>.tmp" created
// exclusively; a link or a folder under such a name is never followed), flushes it to disk,
// renames it onto `target` and flushes the folder that holds `target`, so that the new name
// survives a crash too. Then the regular files of this user's under such names, which earlier
// writes killed between naming and renaming them left behind, go. On failure returns
// `failure_text` and removes the temporary file; `target` keeps its previous content, except when
// only the final folder flush failed: the new content is then in place but not known to be on
// disk, and the failure is reported all the same.
Status replace_file_durably(const std::filesystem::path& target, std::string_view bytes,
                            std::string_view failure_text);

}  // namespace qora
