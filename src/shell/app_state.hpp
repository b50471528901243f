#pragma once
// The application's managed state: where its files live, the live settings under one lock, the
// pop-up counter, the names of downloads in progress and the dialogs the pages raise.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "downloads/download_names.hpp"
#include "downloads/page_dialogs.hpp"
#include "shell/settings.hpp"

namespace qora::shell {

struct AppState {
  std::filesystem::path config_dir;
  std::mutex settings_mutex;
  Settings settings;
  std::atomic<std::uint64_t> popup_seq{0};
  downloads::DownloadNames download_names;
  // Main thread only.
  downloads::PageDialogs page_dialogs;
};

// A copy of the settings taken under the lock.
inline Settings settings_snapshot(AppState& state) {
  std::lock_guard lock(state.settings_mutex);
  return state.settings;
}

}  // namespace qora::shell
