/*
 * Computes the next zoom factor and stores and saves it under the settings mutex, then applies it
 * to the shell windows outside the lock and reports it in "main".
 */
#include "menu/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "downloads/page_alert.hpp"
#include "shell/app_state.hpp"
#include "shell/settings.hpp"

namespace qora::menu {

namespace {

bool is_zoomed_window(const std::string& label) {
  return label == "main" || label == "local" || label.starts_with("popup-");
}

}  // namespace

double next_zoom(double current, bool relative, double step) {
  // std::round takes halves away from zero.
  const double factor = relative ? std::round((current + step) * 10.0) / 10.0 : 1.0;
  return std::clamp(factor, kMinZoom, kMaxZoom);
}

std::string zoom_notice(double factor) {
  // 1.1 * 100 is 110.00000000000001 in doubles; rounding gives the notice 110.
  return "Zoom : " + std::to_string(static_cast<long long>(std::round(factor * 100.0))) + " %";
}

void change_zoom(platform::App& app, bool relative, double step) {
  const auto state = app.state<shell::AppState>();
  if (!state) return;
  double factor = 1.0;
  {
    std::lock_guard lock(state->settings_mutex);
    factor = next_zoom(state->settings.window.zoom, relative, step);
    state->settings.window.zoom = factor;
    if (!shell::save_settings(state->config_dir, state->settings)) return;
  }
  for (const auto& window : app.windows()) {
    if (is_zoomed_window(window->label())) (void)window->set_zoom(factor);
  }
  downloads::page_alert(app, "main", "info", zoom_notice(factor));
}

}  // namespace qora::menu
