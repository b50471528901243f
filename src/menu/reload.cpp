/*
 * Picks the window a reload targets, and reloads its page by evaluating location.reload() in it.
 */
#include "menu/reload.hpp"

namespace qora::menu {

platform::WindowPtr main_or_local_window(platform::App& app) {
  if (auto main = app.window("main")) return main;
  return app.window("local");
}

Status reload_window(const platform::WindowPtr& window) {
  if (!window) return success();
  return window->eval("location.reload()");
}

}  // namespace qora::menu
