// Reads arbitrary bytes as the command line of a launch (arguments separated by NUL bytes) and as
// the URLs of documents opened from the file manager. Any program may start the application with
// any arguments: only existing documents of this module may come out, as absolute paths.
// The documents live in a folder of the target's own, made once; the target only ever reads it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "lib/start_routing.hpp"
#include "module/flavour.hpp"
#include "shell/document_types.hpp"
#include "shell/launch_routing.hpp"

using qora::fuzz::check;

namespace {

// "<temp>/qora-fuzz-launch-<pid>" with "a.xlsx", "b.ods", "c.txt" and a folder "d.xlsx".
std::filesystem::path documents_folder() {
  static const std::filesystem::path folder = [] {
    const auto path = qora::fuzz::own_folder("launch");
    std::filesystem::create_directories(path / "d.xlsx");
    for (const char* name : {"a.xlsx", "b.ods", "c.txt"}) std::ofstream(path / name) << "x";
    return path;
  }();
  return folder;
}

void check_document(const std::filesystem::path& path) {
  check(path.is_absolute(), "a document given by a relative path");
  check(std::filesystem::is_regular_file(path), "a document that is no regular file");
  check(qora::shell::supported_extension(path, qora::module::FLAVOUR.module),
        "a document of another module");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = qora::fuzz::fields(qora::fuzz::as_text(data, size));
  std::vector<std::string> args(parts.begin(), parts.end());

  qora::lib::ArgumentSequence sequence{args, documents_folder()};
  while (const auto document = qora::lib::file_arg_from_argv(sequence, qora::module::FLAVOUR.module)) {
    check_document(*document);
  }
  for (const auto& document :
       qora::shell::supported_file_args(args, qora::module::FLAVOUR.module, documents_folder())) {
    check_document(document);
  }
  for (const auto& document : qora::shell::opened_document_paths(args)) check_document(document);
  return 0;
}
