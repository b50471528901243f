#include "downloads/on_download.hpp"

#include <system_error>

#include "downloads/page_alert.hpp"
#include "downloads/partial_download.hpp"
#include "downloads/proposed_destination.hpp"

namespace qora::downloads {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code failed;
  return std::filesystem::is_directory(path, failed);
}

// The desktop's downloads folder. A folder that the desktop names but that is missing, or that
// is a file, would leave the dialog in the process's working folder: the home folder is the
// start then, as when the desktop names none.
std::filesystem::path start_folder(platform::App& app) {
  if (auto folder = app.user_folder(platform::UserFolder::Downloads)) {
    if (is_folder(*folder)) return *folder;
    if (auto home = app.user_folder(platform::UserFolder::Home); home && is_folder(*home)) {
      return *home;
    }
  }
  std::error_code failed;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(failed);
  return failed ? std::filesystem::path("/tmp") : temporary;
}

platform::FileDialogOptions save_dialog(const std::filesystem::path& destination) {
  platform::FileDialogOptions options;
  options.title = std::string(kSaveDialogTitle);
  options.file_name = file_name_text(destination);
  const std::filesystem::path folder = destination.parent_path();
  if (!folder.empty() && is_folder(folder)) options.directory = folder;
  return options;
}

// Written whole: the engine saw no error, and an answer that declared its length gave all of it
// (an answer whose connection ends early is no error to the engine).
bool arrived_whole(const platform::DownloadFinished& event) {
  return event.success && (!event.declared || event.received >= *event.declared);
}

void chosen(platform::App& app, DownloadNames& names, const std::string& label,
            const platform::DownloadRequested& event, const std::filesystem::path& path) {
  const std::string name = file_name_text(path);
  std::optional<PartialDownload> partial = start_partial_download(path);
  if (!partial) {
    // Nothing can be written beside the chosen file, so neither could the file itself be.
    event.decision->cancel();
    page_alert(app, label, "error", failed_message(name));
    return;
  }
  const std::filesystem::path written = partial->file;
  names.remember(event.id, ChosenDownload{name, path, std::move(*partial)});
  event.decision->save_to(written);
}

void requested(platform::App& app, DownloadNames& names, PageDialogs& dialogs,
               const std::string& label, const platform::DownloadRequested& event) {
  if (!dialogs.may_ask_where_to_save(label)) {
    event.decision->cancel();
    return;
  }
  const std::filesystem::path destination =
      proposed_destination(event.destination, event.url, start_folder(app));
  dialogs.save_dialog_shown();
  app.dialogs().ask_file_to_save(
      save_dialog(destination),
      [&app, &names, &dialogs, label, event](std::optional<std::filesystem::path> path) {
        dialogs.save_dialog_closed();
        if (!path) {
          dialogs.cancelled(app, label);
          event.decision->cancel();
          return;
        }
        chosen(app, names, label, event, *path);
      });
}

void finished(platform::App& app, DownloadNames& names, const std::string& label,
              const platform::DownloadFinished& event) {
  std::optional<ChosenDownload> download = names.take(event.id);
  bool whole = arrived_whole(event);
  if (download) {
    if (whole) {
      whole = finish_partial_download(download->partial, download->chosen);
    } else {
      discard_partial_download(download->partial);
    }
  }
  const std::string name = download ? download->name : std::string(kUnknownFileName);
  if (whole) {
    page_alert(app, label, "success", saved_message(name));
  } else {
    page_alert(app, label, "error", failed_message(name));
  }
}

}  // namespace

std::string saved_message(std::string_view name) {
  return "\u00ab " + std::string(name) + " \u00bb est enregistr\u00e9.";
}

std::string failed_message(std::string_view name) {
  return "Le t\u00e9l\u00e9chargement de \u00ab " + std::string(name) + " \u00bb a \u00e9chou\u00e9.";
}

void on_download(platform::App& app, DownloadNames& names, PageDialogs& dialogs,
                 const std::string& label, const platform::DownloadEvent& event) {
  if (const auto* request = std::get_if<platform::DownloadRequested>(&event)) {
    requested(app, names, dialogs, label, *request);
  } else {
    finished(app, names, label, std::get<platform::DownloadFinished>(event));
  }
}

}  // namespace qora::downloads
