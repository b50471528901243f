#pragma once
// The font configuration (dozens of configuration files and the font caches) is read once per
// process; left to the toolkit, the main thread waits for it while the first window is built.
// Reading it on a thread of its own from the start overlaps it with the session bus and display
// set-up.
namespace qora::gtk {

void start_loading_fonts_in_background();

}  // namespace qora::gtk
