#pragma once
// Starting the newly installed release. Windows with unsaved local documents are asked to close
// first, exactly as when the user quits; the restart happens only once none is left. When the
// user keeps a document open instead, the application goes on, says so, and the installed
// release (of `version`) starts next time.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::update {

void restart_into(platform::App& app, const std::filesystem::path& program,
                  std::string_view version);

}  // namespace qora::update
