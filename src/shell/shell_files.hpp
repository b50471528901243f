#pragma once
// Documents handed to the shell from outside (a second launch, the file manager, the command line
// of the first launch) become tokens of the file registry and open in the "local" window.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace qora::shell {

// Documents that arrived before the file registry existed, in arrival order. The start routing
// takes them all once the registry is managed; from then on documents are registered at once.
class PendingFiles {
 public:
  void append(const std::vector<std::filesystem::path>& paths);
  // Every queued path, leaving the queue empty.
  std::vector<std::filesystem::path> take_all();

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> paths_;
};

// The one queue of the process: documents can arrive before the setup step has run.
extern PendingFiles PENDING_FILES;

// "/dalvor/local/<module>/?fichier=<token>": the local page that opens a registered document.
std::string local_file_page(std::string_view token);

// Hands a document to the page of a "local" window that holds unsaved changes: the page's own
// `openShellFile` hook when it has one, otherwise a plain navigation to the document's page.
std::string open_shell_file_script(std::string_view token);

// Registers each document and shows it in "local", in order. Before the registry is managed the
// paths wait in PENDING_FILES instead.
void open_shell_files(platform::App& app, const std::vector<std::filesystem::path>& paths);

}  // namespace qora::shell
