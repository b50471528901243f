#pragma once
// The window a reload acts on, and the reload itself.
#include "platform/platform.hpp"

namespace qora::menu {

// "main" when it exists, else "local", else nothing.
platform::WindowPtr main_or_local_window(platform::App& app);

// Reloads the window's current page; with no window nothing happens.
Status reload_window(const platform::WindowPtr& window);

}  // namespace qora::menu
