#include "shell/window_events.hpp"

#include <mutex>
#include <optional>
#include <variant>

#include "files/files.hpp"
#include "shell/app_state.hpp"
#include "shell/settings.hpp"
#include "shell/windows.hpp"

namespace qora::shell {
namespace {

bool is_popup_label(std::string_view label) { return label.starts_with("popup-"); }

struct MainGeometry {
  bool maximized = false;
  std::optional<platform::Size> logical_size;
};

// Asked of the window before any lock is taken: a window query may wait for the main loop.
MainGeometry read_geometry(platform::Window& window) {
  MainGeometry geometry;
  auto maximized = window.is_maximized();
  geometry.maximized = maximized && *maximized;
  auto scale = window.scale_factor();
  const double factor = scale ? *scale : 1.0;
  if (auto physical = window.inner_size()) {
    geometry.logical_size = platform::Size{physical->width / factor, physical->height / factor};
  }
  return geometry;
}

void store_geometry(AppState& state, const MainGeometry& geometry) {
  std::lock_guard lock(state.settings_mutex);
  WindowState& stored = state.settings.window;
  stored.maximized = geometry.maximized;
  // A maximized window keeps the size it will come back to; a size the next start would refuse
  // (zero, negative, infinite, not a number) keeps the previous one.
  if (geometry.logical_size && !geometry.maximized &&
      is_storable_geometry(geometry.logical_size->width) &&
      is_storable_geometry(geometry.logical_size->height)) {
    stored.width = geometry.logical_size->width;
    stored.height = geometry.logical_size->height;
  }
  (void)save_settings(state.config_dir, state.settings);
}

}  // namespace

void install_close_guard(platform::App& app, const platform::WindowPtr& window) {
  std::weak_ptr<platform::Window> weak = window;
  window->on_event([&app, weak, label = window->label()](platform::WindowEvent& event) {
    on_close_requested(app, weak, label, event);
  });
}

void on_main_window_event(platform::App& app, const std::weak_ptr<platform::Window>& main,
                          platform::WindowEvent& event) {
  if (!std::holds_alternative<platform::CloseRequested>(event)) return;
  if (auto window = main.lock()) {
    const MainGeometry geometry = read_geometry(*window);
    if (auto state = app.state<AppState>()) store_geometry(*state, geometry);
  }
  show_settings_window(app, false);
}

void on_local_window_event(platform::App& app, platform::WindowEvent& event) {
  if (!std::holds_alternative<platform::Destroyed>(event)) return;
  for (const auto& window : app.windows()) {
    if (window->label() == "main" || is_popup_label(window->label())) return;
  }
  if (auto launcher = app.window("settings")) {
    auto visible = launcher->is_visible();
    if (visible && *visible) return;
  }
  // The local window was all the user had open: nothing would be left to bring the run back.
  app.exit(0);
}

void on_settings_window_event(platform::App& app, platform::WindowEvent& event) {
  auto* close = std::get_if<platform::CloseRequested>(&event);
  if (!close) return;
  if (!app.window("main") && !app.window("local")) return;
  close->prevent();
  if (auto launcher = app.window("settings")) (void)launcher->hide();
}

void on_close_requested(platform::App& app, const std::weak_ptr<platform::Window>& window,
                        const std::string& label, platform::WindowEvent& event) {
  auto files = app.state<files::Files>();
  if (!files) return;
  if (auto* close = std::get_if<platform::CloseRequested>(&event)) {
    if (!files::window_is_modified(*files, label)) return;
    auto target = window.lock();
    if (!target) return;
    // The page saves or discards its changes itself and then closes through the file service;
    // when it cannot even be asked, the close goes on.
    if (!target->eval(std::string(files::kCloseRequestScript))) return;
    close->prevent();
    (void)target->set_focus();
    return;
  }
  if (std::holds_alternative<platform::Destroyed>(event)) files::set_window_modified(*files, label, false);
}

}  // namespace qora::shell
