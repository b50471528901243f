#include "update/restart.hpp"

#include <chrono>
#include <memory>

#include "files/files.hpp"
#include "update/banner.hpp"

namespace qora::update {
namespace {

constexpr std::chrono::milliseconds kQuitWatch{500};

// The quit protocol clears its pending flag both when the user keeps a window open and right
// before it ends the application. A flag still clear one watch later means the user kept a
// window: the restart is disarmed so that a later ordinary quit really quits.
void watch_quit(platform::App& app, std::shared_ptr<files::Files> files, bool clear_once,
                std::string version) {
  app.start_timer(kQuitWatch, [&app, files, clear_once, version = std::move(version)] {
    const bool pending = files->quit_pending.load(std::memory_order_acquire);
    if (!pending && clear_once) {
      app.restart_on_exit(std::nullopt);
      // The banner of the install said the application would restart by itself.
      show_update_banner(app, installed_for_next_start_banner(version));
      return;
    }
    watch_quit(app, files, !pending, version);
  });
}

}  // namespace

void restart_into(platform::App& app, const std::filesystem::path& program,
                  std::string_view version) {
  app.restart_on_exit(program);
  files::request_quit(app);
  const auto files = app.state<files::Files>();
  if (files && files->quit_pending.load(std::memory_order_acquire)) {
    watch_quit(app, files, false, std::string(version));
  }
}

}  // namespace qora::update
