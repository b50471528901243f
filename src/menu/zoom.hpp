#pragma once
// The zoom of the shell windows: one factor for "main", "local" and the pop-ups, kept in the
// settings, changed in tenths from the menu. The launcher is never zoomed.
#include <string>

#include "platform/platform.hpp"

namespace qora::menu {

inline constexpr double kMinZoom = 0.5;
inline constexpr double kMaxZoom = 2.0;
inline constexpr double kZoomStep = 0.1;

// The factor after a change: a relative step lands on tenths (halves away from zero), an
// absolute one is 1.0; either way the result stays within kMinZoom..kMaxZoom.
double next_zoom(double current, bool relative, double step);

// "Zoom : 110 %" for 1.1.
std::string zoom_notice(double factor);

// Computes and saves the new factor, applies it to every shell window and shows the notice in
// "main" when it exists. A factor that cannot be saved stays in the live settings only and is
// applied nowhere; every failure is silent.
void change_zoom(platform::App& app, bool relative, double step);

}  // namespace qora::menu
