#include "downloads/on_download.hpp"

#include <system_error>

#include "downloads/page_alert.hpp"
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

void requested(platform::App& app, DownloadNames& names, const platform::DownloadRequested& event) {
  const std::filesystem::path destination =
      proposed_destination(event.destination, event.url, start_folder(app));
  app.dialogs().ask_file_to_save(
      save_dialog(destination),
      [&names, id = event.id, decision = event.decision](std::optional<std::filesystem::path> chosen) {
        if (!chosen) {
          decision->cancel();
          return;
        }
        names.remember(id, file_name_text(*chosen));
        decision->save_to(*chosen);
      });
}

void finished(platform::App& app, DownloadNames& names, const std::string& label,
              const platform::DownloadFinished& event) {
  const std::string name = names.take(event.id).value_or(std::string(kUnknownFileName));
  if (event.success) {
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

void on_download(platform::App& app, DownloadNames& names, const std::string& label,
                 const platform::DownloadEvent& event) {
  if (const auto* request = std::get_if<platform::DownloadRequested>(&event)) {
    requested(app, names, *request);
  } else {
    finished(app, names, label, std::get<platform::DownloadFinished>(event));
  }
}

}  // namespace qora::downloads
