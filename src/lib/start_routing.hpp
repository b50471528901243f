#pragma once
// The last part of the setup step: what the user sees first (the "local" window on a document,
// on its new-document page or on its home page, or the launcher), the deep links that launched
// the application and the listener for later ones, and the timer of the automatic update check.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace qora::lib {

// True when the launcher page may open the platform by itself: automatic opening is on, the
// active server is a valid address, and the platform was opened from that very server before.
bool auto_ready(platform::App& app);

// A process's command line read from the front, with the folder it was given in (relative
// document paths are read from there).
struct ArgumentSequence {
  std::vector<std::string> args;  // the program first
  std::filesystem::path working_dir;
  std::size_t next = 0;  // 0 until the program has been passed over
};

// The next argument that names a document of the module, as an absolute path, or nothing once
// the sequence is exhausted. The arguments passed over are consumed; the first call also passes
// over the program.
std::optional<std::filesystem::path> file_arg_from_argv(ArgumentSequence& args,
                                                         std::string_view module_id);

// Runs once on the main thread inside the setup step, after the launcher window exists and the
// shared states are managed.
void route_start(platform::App& app);

}  // namespace qora::lib
