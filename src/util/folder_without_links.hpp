#pragma once
// Reaching a folder by a path whose links were all resolved once (the folder of a document, as it
// was when the document was opened) without following anything put on that path since. Another
// user who may write a folder on the way could rename one of its folders and put in its place a
// link to a folder of this user's: followed, it would make a save overwrite the user's own file of
// the same name, and a read hand that file to the page.
#include <filesystem>

#include "util/file_descriptor.hpp"
#include "util/result.hpp"

namespace qora {

// The folder at `path`, open for reading (O_RDONLY | O_DIRECTORY), reached one folder at a time
// from the root (from the working folder for a relative path), each one opened from the one
// before it without following a link. A link standing where a folder of `path` stood, or at
// `path` itself, gives ELOOP. Invalid, with errno set, on failure.
Descriptor open_folder_without_links(const std::filesystem::path& path);

// Why a path on which a link stands where a folder stood (ELOOP from above) is not used, in the
// user's words: "un dossier de son chemin est un lien symbolique".
Error link_on_the_way();

}  // namespace qora
