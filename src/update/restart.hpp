#pragma once
// Starting the newly installed release. Windows with unsaved local documents are asked to close
// first, exactly as when the user quits; the restart happens only once none is left. When the
// user keeps a document open instead, the application goes on and the installed release starts
// next time.
#include <filesystem>

#include "platform/platform.hpp"

namespace qora::update {

void restart_into(platform::App& app, const std::filesystem::path& program);

}  // namespace qora::update
