#pragma once
// The desktop backend of the platform layer: GTK 3 windows holding WebKitGTK web views.
#include <memory>

#include "platform/platform.hpp"

namespace qora::gtk {

// The application builder; call it, and run the application, on the process's main thread.
std::unique_ptr<platform::AppBuilder> make_app_builder();

}  // namespace qora::gtk
