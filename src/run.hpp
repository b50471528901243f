#pragma once

namespace qora {

// Starts the application on the real desktop and ends the process with its exit code.
[[noreturn]] void run();

}  // namespace qora
