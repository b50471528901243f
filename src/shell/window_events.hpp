#pragma once
// What the windows do when they are closed or destroyed: "main" keeps its geometry and brings the
// launcher back, the launcher only hides while a platform or local window needs it, a window whose
// page holds unsaved changes asks its page first, and the last of the local mode ends the run.
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace qora::shell {

// Registers `on_close_requested` on "local" or a pop-up, with a copy of its label.
void install_close_guard(platform::App& app, const platform::WindowPtr& window);

// Close request of "main": stores its size and maximized state, then shows the launcher.
void on_main_window_event(platform::App& app, const std::weak_ptr<platform::Window>& main,
                          platform::WindowEvent& event);
// Destruction of "local": ends the application when nothing else of the user's is left.
void on_local_window_event(platform::App& app, platform::WindowEvent& event);
// Close request of the launcher: only hides it while "main" or "local" exists.
void on_settings_window_event(platform::App& app, platform::WindowEvent& event);
// Close request and destruction of "local" and the pop-ups: a page with unsaved changes is asked
// to close itself; a destroyed window leaves the list of modified windows.
void on_close_requested(platform::App& app, const std::weak_ptr<platform::Window>& window,
                        const std::string& label, platform::WindowEvent& event);

}  // namespace qora::shell
