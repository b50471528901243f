// Launches: the first one keeps its arguments, announces its documents before setup and runs
// setup once; a second launch hands its arguments and working directory to the first and ends.
// A failing setup ends the process with the error on the standard error stream.
#include <cstdio>

#include "scenario_support.hpp"

namespace qora::scenario {

int launch_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  ojson events = ojson::array();
  int setups = 0;
  auto builder = qora::gtk::make_app_builder();
  builder->single_instance([&](App&, std::vector<std::string> args, std::string cwd) {
    events.push_back({{"second_instance", {{"args", args}, {"cwd", cwd}}}});
  });
  builder->setup([&](App& app) -> Status {
    ++setups;
    events.push_back("setup");
    start_watchdog(app, result);
    result["launch_args"] = app.launch_args();
    result["launch_deep_links"] = app.launch_deep_links();
    auto keeper = app.build_window(WindowOptions{.label = "garde", .url = launcher_url("/"),
                                                 .title = "Garde", .visible = false});
    if (!keeper) return keeper.error();
    std::printf("READY\n");
    std::fflush(stdout);
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([&](App& app, const RunEvent& event) {
    const auto* opened = std::get_if<OpenedUrls>(&event);
    if (!opened) return;
    events.push_back({{"opened", opened->urls}});
    if (setups == 1 && events.size() > 2) {  // the second launch's documents: all is in
      result["events"] = events;
      result["setups"] = setups;
      report(result);
      app.exit(0);
    }
  });
}

int setup_failure_scenario(const std::string& identifier, const std::vector<std::string>&) {
  auto builder = qora::gtk::make_app_builder();
  builder->setup([](App& app) -> Status {
    (void)app.build_window(WindowOptions{.label = "seule", .url = launcher_url("/"), .title = "Seule"});
    return error("Préparation impossible : essai.");
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
