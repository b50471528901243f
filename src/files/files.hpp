#pragma once
// The state behind the local documents: the registry that maps tokens to paths and survives
// restarts in "fichiers.json", the windows whose page holds unsaved changes, the flag of a quit
// in progress, and what orders the file service's requests (the saves of each document, the one
// chooser).
// Pages never see a path: they name a document by its token.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/document_saves.hpp"
#include "platform/platform.hpp"

namespace qora::files {

struct FileEntry {
  std::string token;  // 32 lower-case hex digits for the entries made here
  std::filesystem::path path;
  bool operator==(const FileEntry&) const = default;
};

// The most entries kept; a registration beyond it drops the oldest.
inline constexpr std::size_t kMaxEntries = 400;

// A managed state of the application, looked up with app.state<Files>().
struct Files {
  explicit Files(std::filesystem::path registry, std::vector<FileEntry> loaded = {})
      : registry_path(std::move(registry)), entries(std::move(loaded)) {}

  const std::filesystem::path registry_path;
  // Oldest first.
  std::mutex entries_mutex;
  std::vector<FileEntry> entries;
  // In the order in which the labels were last marked.
  std::mutex modified_mutex;
  std::vector<std::string> modified_windows;
  std::atomic<bool> quit_pending{false};
  // The saves of each document, queued as requests arrive and run one after the other.
  const std::shared_ptr<DocumentSaves> saves = std::make_shared<DocumentSaves>();
  // Whether one of the file service's choosers waits for the user.
  std::atomic<bool> chooser_up{false};
};

// The registry as "fichiers.json" at `registry_path` left it at the last run: its entries in file
// order, unchanged. A missing, unreadable or malformed file gives the empty registry, silently,
// and is left untouched until the next registration, which keeps it aside before writing.
std::shared_ptr<Files> load_files(const std::filesystem::path& registry_path);

// The token of `path`: the one it already has, or a new one, in which case the registry file is
// rewritten. The path is registered absolute with its links resolved (resolve_links), so that
// every spelling of one file gives one entry and the document's saves go to the file it was when
// it was opened. The empty text when the registration could not be made at all.
std::string register_file(Files& files, const std::filesystem::path& path);

std::optional<std::filesystem::path> lookup_token(Files& files, std::string_view token);

bool window_is_modified(Files& files, std::string_view label);
void set_window_modified(Files& files, std::string_view label, bool modified);

// The script that asks a page with unsaved changes to close: its own hook when it has one,
// otherwise the file service's "fermer" directly.
inline constexpr std::string_view kCloseRequestScript =
    "window.Dalvor&&Dalvor.File&&Dalvor.File.closeRequested?Dalvor.File.closeRequested():"
    "fetch('/__fichier__/fermer',{method:'POST'});";

// Starts or continues quitting: asks the first open window with unsaved changes to close, or
// ends the application with code 0 when none is left (or when there is no registry at all).
void request_quit(platform::App& app);

}  // namespace qora::files
