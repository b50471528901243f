#include "files/files.hpp"

#include <algorithm>

#include "files/path_text.hpp"
#include "files/registry_file.hpp"
#include "files/resolved_path.hpp"
#include "util/random_text.hpp"

namespace qora::files {
namespace {

std::vector<std::string> modified_snapshot(Files& files) {
  std::lock_guard lock(files.modified_mutex);
  return files.modified_windows;
}

}  // namespace

std::string register_file(Files& files, const std::filesystem::path& given) {
  try {
    // One entry per file, whatever the spelling, under the path its links led to now: a save
    // never follows a link that stands there later.
    const std::filesystem::path path = resolve_links(given);
    std::lock_guard lock(files.entries_mutex);
    for (const auto& entry : files.entries) {
      // Entries read back from an older registry may be spelled otherwise.
      if (same_path(lexically_normal_path(entry.path), path)) return entry.token;
    }
    std::string token = random_hex(16);
    files.entries.push_back({token, path});
    if (files.entries.size() > kMaxEntries) {
      files.entries.erase(files.entries.begin(),
                          files.entries.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
    }
    // Still under the lock, so that two registrations never interleave their writes.
    write_registry(files.registry_path, files.entries);
    return token;
  } catch (const std::exception&) {
    // Out of memory or a failed lock: no registration, and callers treat "" as a failure.
    return {};
  }
}

std::optional<std::filesystem::path> lookup_token(Files& files, std::string_view token) {
  std::lock_guard lock(files.entries_mutex);
  for (const auto& entry : files.entries) {
    if (entry.token == token) return entry.path;
  }
  return std::nullopt;
}

bool window_is_modified(Files& files, std::string_view label) {
  std::lock_guard lock(files.modified_mutex);
  return std::find(files.modified_windows.begin(), files.modified_windows.end(), label) !=
         files.modified_windows.end();
}

void set_window_modified(Files& files, std::string_view label, bool modified) {
  std::lock_guard lock(files.modified_mutex);
  std::erase(files.modified_windows, label);
  if (modified) files.modified_windows.emplace_back(label);
}

void request_quit(platform::App& app) {
  for (;;) {
    const auto files = app.state<Files>();
    if (!files) {
      app.exit(0);
      return;
    }
    bool restart = false;
    for (const auto& label : modified_snapshot(*files)) {
      // A label whose window is gone stays marked; its next window of that label clears it.
      const platform::WindowPtr window = app.window(label);
      if (!window) continue;
      files->quit_pending.store(true, std::memory_order_release);
      (void)window->unminimize();
      (void)window->show();
      (void)window->set_focus();
      if (window->eval(std::string(kCloseRequestScript))) return;  // the page answers later
      // A page that cannot be asked cannot hold the quit back.
      set_window_modified(*files, label, false);
      restart = true;
      break;
    }
    if (restart) continue;
    files->quit_pending.store(false, std::memory_order_release);
    app.exit(0);
    return;
  }
}

}  // namespace qora::files
