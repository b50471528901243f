// The program of the test releases: it answers the version option as the application's own
// program does, for the version the tests offer, and does nothing else; one whose file ends with
// the mark QORA_STUB_NEVER_ANSWERS never answers at all.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "update/version_option.hpp"

namespace {

bool ends_with_never_answers_mark() {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
  return bytes.ends_with(QORA_STUB_NEVER_ANSWERS);
}

}  // namespace

int main(int argc, char** argv) {
  if (ends_with_never_answers_mark()) {
    for (;;) ::pause();
  }
  return qora::update::answer_version_option(argc, argv, QORA_STUB_VERSION).value_or(2);
}
