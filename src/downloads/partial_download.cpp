#include "downloads/partial_download.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <system_error>

#include "util/file_descriptor.hpp"
#include "util/temporary_file.hpp"

namespace qora::downloads {
namespace {

// A hidden name of its own, short enough for any file system whatever the chosen name's length.
constexpr std::string_view kFolderPrefix = ".qora-telechargement-";
// The engine adds its own suffix to the name it writes under: a short name leaves room for it.
constexpr std::string_view kFileName = "telechargement";

}  // namespace

std::optional<PartialDownload> start_partial_download(const std::filesystem::path& chosen) {
  const std::filesystem::path parent =
      chosen.parent_path().empty() ? std::filesystem::path(".") : chosen.parent_path();
  const Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::nullopt;
  const TemporaryNaming naming = [](std::string_view unique, std::size_t) {
    return std::string(kFolderPrefix) + std::string(unique);
  };
  std::string name;
  if (make_temporary_folder(folder.get(), naming, 0700, name) != 0) return std::nullopt;
  return PartialDownload{parent / name, parent / name / kFileName};
}

bool finish_partial_download(const PartialDownload& partial, const std::filesystem::path& chosen) {
  const bool moved = ::rename(partial.file.c_str(), chosen.c_str()) == 0;
  discard_partial_download(partial);
  return moved;
}

void discard_partial_download(const PartialDownload& partial) {
  std::error_code ignored;
  std::filesystem::remove_all(partial.folder, ignored);
}

}  // namespace qora::downloads
