#pragma once
// Downloads of the shell windows' pages: the user chooses where each one goes in a save dialog
// titled "Enregistrer sous", nothing is written before that, and the page hears how it ended.
#include <string>
#include <string_view>

#include "downloads/download_names.hpp"
#include "downloads/page_dialogs.hpp"
#include "platform/platform.hpp"

namespace qora::downloads {

inline constexpr std::string_view kSaveDialogTitle = "Enregistrer sous";
inline constexpr std::string_view kUnknownFileName = "le fichier";

std::string saved_message(std::string_view name);
std::string failed_message(std::string_view name);

// Requested: opens the save dialog in the proposed folder under the proposed name, and leaves the
// download waiting (the main loop keeps running) until the user answers: cancelled, the download
// is dropped silently; confirmed, the chosen name is kept and the download is written beside the
// chosen file until it is whole. While a save dialog is up, or while the window is quiet after a
// cancelled dialog, a requested download is dropped silently without one.
// Finished: a download that came whole takes the chosen name, in place of any file there, and
// the page of the window gets the "success" alert with that name; any other end leaves the
// chosen name as it was, and the page gets the "error" alert.
void on_download(platform::App& app, DownloadNames& names, PageDialogs& dialogs,
                 const std::string& label, const platform::DownloadEvent& event);

}  // namespace qora::downloads
