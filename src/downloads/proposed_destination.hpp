#pragma once
// Where a download is proposed to go before the user chooses.
#include <filesystem>
#include <string>
#include <string_view>

namespace qora::downloads {

inline constexpr std::string_view kDefaultFileName = "telechargement-qora";

// An absolute path proposed by the engine is kept. Otherwise the file goes into
// `downloads_folder` under the engine's file name (its last component only, so that a name
// cannot lead out of the folder) or, when the engine names none, under the last segment of the
// URL's path as the URL writes it (percent-encoding kept), or "telechargement-qora" when that
// segment is empty.
std::filesystem::path proposed_destination(std::string_view engine_destination,
                                           std::string_view url,
                                           const std::filesystem::path& downloads_folder);

// A file name as text for the user and the page: bytes that are not UTF-8 become U+FFFD.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace qora::downloads
