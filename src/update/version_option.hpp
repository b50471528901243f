#pragma once
// The program's answer to "--version": its product name and version on one line, given before
// anything of the application starts (no configuration, display, bus name or file). The updater
// of an earlier release starts a new program this way before it installs it: a program that
// cannot even answer would lock the user out of the application, updater included.
#include <optional>
#include <string>
#include <string_view>

namespace qora::update {

inline constexpr std::string_view kVersionOption = "--version";

// "QORA Vantrel 0.2.4\n"
std::string version_line(std::string_view version);

// When the command line is exactly the program and the option: writes the version line to the
// standard output and gives the exit status (0; 1 when the line could not be written). Otherwise
// nothing, and the application starts as usual.
std::optional<int> answer_version_option(int argc, const char* const* argv,
                                         std::string_view version);

}  // namespace qora::update
