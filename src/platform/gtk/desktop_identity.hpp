#pragma once
// How the desktop recognises the application: the windows' class, which docks and task bars
// match against the desktop entry, and the launch feedback ("startup notification") a desktop
// shows between a click on the entry and the window it brings up.
#include <string>

#include <gio/gio.h>

namespace qora::gtk {

// Every window's WM_CLASS, instance and class, becomes the application identifier: the desktop
// entry's file name and its StartupWMClass. The program name is set before the toolkit starts;
// the class once it has started, as starting names the class after the program with its first
// letter raised.
void name_program(const std::string& identifier);
void name_window_class(const std::string& identifier);

// The launch feedback id a second launch brought along (DESKTOP_STARTUP_ID of the process that
// handed over its command line), or empty.
std::string launch_feedback_id(GApplicationCommandLine* command_line);

// Ends the desktop's launch feedback of `id` when no window has taken it over.
void end_launch_feedback(const std::string& id);

}  // namespace qora::gtk
