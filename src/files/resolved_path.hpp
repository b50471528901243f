#pragma once
// The file a document's path names once its links are followed. A document is known by that path
// from the moment it is opened: a link that someone puts in its place later (another user who may
// write a shared folder) is never followed by a save.
#include <filesystem>

namespace qora::files {

// `path` made absolute, every link in it followed (the last one too, even when what it points to
// does not exist yet, so that a document opened through a link of the user's own is saved where
// the link pointed), without "." or ".." components or repeated or final "/". A path whose links
// cannot be read (a folder on the way that may not be searched) is only made lexically normal.
std::filesystem::path resolve_links(const std::filesystem::path& path);

}  // namespace qora::files
