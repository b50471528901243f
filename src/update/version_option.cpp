/*
 * Answers the version option with the product name and version on one line, before anything else
 * of the application runs.
 */
#include "update/version_option.hpp"

#include <unistd.h>

#include "module/flavour.hpp"
#include "util/durable_write.hpp"

namespace qora::update {

std::string version_line(std::string_view version) {
  return std::string(module::FLAVOUR.name) + " " + std::string(version) + "\n";
}

std::optional<int> answer_version_option(int argc, const char* const* argv,
                                         std::string_view version) {
  // Any other argument beside the option starts the application as usual.
  if (argc != 2 || argv[1] != kVersionOption) return std::nullopt;
  // Any write error gives exit status 1.
  return write_all(STDOUT_FILENO, version_line(version)) == 0 ? 0 : 1;
}

}  // namespace qora::update
