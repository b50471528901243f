#pragma once
// Which files the local mode of this flavour opens: those whose extension its editor module
// accepts, given on a command line as paths to existing regular files.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qora::shell {

// True when the extension of the path's last component, ASCII letters lowered, is one that the
// module accepts. A name without a dot, or whose only dot is its first character (".xlsx"), has
// no extension, and no extension is ever accepted.
bool supported_extension(const std::filesystem::path& path, std::string_view module_id);

// The document that one command-line argument names, or nothing: options ("-x"), URLs ("://"),
// text that is not UTF-8, and anything but an existing regular file (links followed) with a
// supported extension are not documents. A relative argument is read from `working_dir`, the
// folder of the launch that gave it; without an absolute `working_dir` it names nothing. The
// result is absolute whenever `working_dir` is.
std::optional<std::filesystem::path> document_argument(std::string_view argument,
                                                       std::string_view module_id,
                                                       const std::filesystem::path& working_dir);

// The documents among the arguments, in argument order.
std::vector<std::filesystem::path> supported_file_args(std::span<const std::string> args,
                                                       std::string_view module_id,
                                                       const std::filesystem::path& working_dir);

}  // namespace qora::shell
