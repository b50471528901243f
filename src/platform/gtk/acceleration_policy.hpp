#pragma once
// WebKit's hardware-acceleration policy, chosen from the renderer this machine actually offers.
// With no GPU the "accelerated" path is a software OpenGL renderer drawing every layer again on
// the processor, which is slower to first paint and heavier in memory than WebKit's plain
// (non-composited) drawing: a machine without a usable GPU render node, or one told to render
// in software (LIBGL_ALWAYS_SOFTWARE), gets the plain path. With a GPU, WebKit's own default
// stands, and so it does while a screen reader runs: on the plain path WebKitGTK 2.50's web
// process can crash when a screen reader reads a page that is still changing.
// QORA_HARDWARE_ACCELERATION=always|never overrides the choice.
#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace qora::gtk {

struct RendererFacts {
  std::string_view override_value;  // QORA_HARDWARE_ACCELERATION, empty when unset
  bool software_forced = false;     // LIBGL_ALWAYS_SOFTWARE set to anything but "0"
  bool usable_render_node = false;  // a /dev/dri/renderD* node this user may open
  bool screen_reader = false;       // the desktop's accessibility bus says a screen reader runs
};

// The policy to set, or nothing to keep WebKit's default.
std::optional<WebKitHardwareAccelerationPolicy> choose_acceleration(const RendererFacts& facts);

// The facts of this machine and process environment.
RendererFacts current_renderer_facts();

}  // namespace qora::gtk
