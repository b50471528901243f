#pragma once
// Where a download is written until it is whole. The web engine writes the bytes by name, and
// before the first byte it makes an empty file under that name in place of whatever was there:
// so it never writes under the name the user chose. It writes into a new folder of the download's
// own beside the chosen file, which only this user may enter, and the file takes the chosen name
// by a rename once the download has ended whole; a file that stood under that name is replaced
// only then. A download that fails, is cancelled or is left by the application ending takes its
// folder away with it and leaves the chosen name as it was.
#include <filesystem>
#include <optional>

namespace qora::downloads {

struct PartialDownload {
  std::filesystem::path folder;  // beside the chosen file, this user's alone
  std::filesystem::path file;    // in `folder`: where the engine writes
};

// Makes the folder beside `chosen`; nothing when it cannot be made there (a folder the user may
// not write, a full disk), in which case the download cannot be saved there either.
std::optional<PartialDownload> start_partial_download(const std::filesystem::path& chosen);

// Gives the whole file the chosen name, in place of any file there, and removes the folder.
// False when the file could not take the name: it is removed with the folder.
bool finish_partial_download(const PartialDownload& partial, const std::filesystem::path& chosen);

// Removes the folder and whatever the engine left in it.
void discard_partial_download(const PartialDownload& partial);

}  // namespace qora::downloads
