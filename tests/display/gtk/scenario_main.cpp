// Runs one backend scenario: scenario_runner <scenario> <application id> [arguments...]
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "scenario_support.hpp"

int main(int argc, char** argv) {
  using namespace qora::scenario;
  // Each scenario name accepted as the first argument maps to a function that takes the
  // application id and the remaining arguments. That function's return value becomes the process
  // exit status.
  const std::map<std::string, Scenario> scenarios{
      {"page", page_scenario},         {"bridge", bridge_scenario},
      {"scheme", scheme_scenario},     {"close", close_scenario},
      {"navigation", navigation_scenario}, {"popup", popup_scenario},
      {"launch", launch_scenario},     {"setup-failure", setup_failure_scenario},
      {"runtime", runtime_scenario},   {"dialogs", dialogs_scenario},
      {"menu", menu_scenario},         {"notifier", notifier_scenario},
      {"call", call_scenario},
      {"downloads", downloads_scenario}, {"attention", attention_scenario},
      {"alerts", alerts_scenario},     {"user-folders", user_folders_scenario},
      {"scheme-after-end", scheme_after_end_scenario},
  };
  // Fewer than three arguments means there is no application id. An unknown scenario name also
  // lands here, so the at() lookup below cannot throw.
  if (argc < 3 || !scenarios.contains(argv[1])) {
    std::fprintf(stderr, "usage: %s <scenario> <application id> [arguments...]\n", argv[0]);
    // 64 is EX_USAGE from sysexits, the conventional status for a command-line usage error.
    return 64;
  }
  // Arguments after the id are passed on as a vector, which may be empty. With argc of 3, the
  // range argv+3 to argv+3 holds nothing.
  return scenarios.at(argv[1])(argv[2], std::vector<std::string>(argv + 3, argv + argc));
}
