#include "lib/config.hpp"
#include "run.hpp"
#include "update/version_option.hpp"

int main(int argc, char** argv) {
  // Answered before anything of the application starts: the updater of an earlier release asks
  // it of a new program before installing it.
  if (auto answered = qora::update::answer_version_option(argc, argv, qora::lib::kAppVersion)) {
    return *answered;
  }
  qora::run();
}
