#pragma once
// The temporary file that every writer of the shell puts new bytes into before renaming it over
// the file it replaces (a document, the settings, the registry). It is a new file of this write's
// own: unnamed while its bytes are written where the file system allows it (a write cut short
// then leaves nothing behind), and otherwise created exclusively under a new name with a random
// part, drawn again while the name is taken. Whatever stands already under such a name, a user's
// file or a link, is never opened nor followed; once a write has replaced its file, the writer
// may remove the leftovers of its own earlier writes (remove_leftover_temporaries), regular files
// of this user's and nothing else. Everything is done relative to an open descriptor of the
// folder, so that the checks and the writes act on the same folder.
// A download, which the web engine writes by name, goes into a temporary folder made the same way.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "util/file_descriptor.hpp"

namespace qora {

// The longest file name when the file system does not say (Linux's NAME_MAX).
inline constexpr std::size_t kDefaultNameMax = 255;

// The length of the random part of a temporary file's name: lower-case hexadecimal digits.
inline constexpr std::size_t kTemporaryUniqueDigits = 12;

// The name of a temporary file from its random part, at most `name_max` bytes long.
using TemporaryNaming = std::function<std::string(std::string_view unique, std::size_t name_max)>;

struct TemporaryFile {
  Descriptor file{-1};  // open for reading and writing
  std::string name;     // in the folder; empty while the file has no name
};

// The longest name the folder open as `folder` takes.
std::size_t name_limit_of(int folder);

// Creates the temporary file in the folder open as `folder`, with the permission bits `mode`
// (before the process's file-creation mask). 0, or the errno of the failure.
int open_temporary(int folder, const TemporaryNaming& naming, mode_t mode, TemporaryFile& temp);

// Gives a still unnamed temporary file a new name of its own; a named one keeps its name.
// 0, or the errno of the failure.
int name_temporary(int folder, const TemporaryNaming& naming, TemporaryFile& temp);

// Removes the name the temporary file was given, if any; an unnamed file goes with its
// descriptor.
void remove_temporary(int folder, TemporaryFile& temp);

// A write killed between naming its temporary file and the rename leaves that file behind, under
// a name no later write takes again. Removes, from the folder open as `folder`, the regular files
// of this user's whose names `naming` gives (any random part of lower-case hexadecimal digits):
// called once a write has replaced its file, they hold nothing newer. A link, a folder, another
// user's file or any other name stays.
void remove_leftover_temporaries(int folder, const TemporaryNaming& naming);

// Makes a new folder of this caller's own in the folder open as `folder`, under a new name drawn
// as for a temporary file, with the permission bits `mode` (before the file-creation mask); its
// name goes into `name`. 0, or the errno of the failure.
int make_temporary_folder(int folder, const TemporaryNaming& naming, mode_t mode,
                          std::string& name);

}  // namespace qora
