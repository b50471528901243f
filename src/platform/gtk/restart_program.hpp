#pragma once
// Replacing the running process with a newly installed program once the event loop has ended.
#include <filesystem>

#include <gio/gio.h>

namespace qora::gtk {

// Gives up the application's name on the session bus, so that the new program becomes the
// primary instance instead of handing its launch to this ending one.
void release_instance_name(GApplication* application);

// Replaces the process with `program`; returns only when that fails (after saying why).
void exec_program(const std::filesystem::path& program);

}  // namespace qora::gtk
