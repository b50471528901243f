#pragma once
// Requests from outside while the application runs: a second launch of the program (which hands
// over its arguments and leaves) and documents opened from the file manager. Each becomes a
// document in "local", a deep-linked page, or a window brought forward.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qora::shell {

// A second launch: its documents (relative paths read from `working_dir`, the second process's
// folder) open in "local"; otherwise its deep links are routed; otherwise the most relevant
// window comes forward. Documents given as "file://" URLs arrive next through the open-documents
// event and are left to it.
void on_second_instance(platform::App& app, const std::vector<std::string>& args,
                        const std::string& working_dir);

// The run-loop callback. Only opened documents are acted on; an exit request is never held back.
void on_run_event(platform::App& app, const platform::RunEvent& event);

// The local paths of the opened-document URLs that this flavour opens, in order: "file" URLs on
// this machine naming existing regular files with a supported extension.
std::vector<std::filesystem::path> opened_document_paths(const std::vector<std::string>& urls);

}  // namespace qora::shell
