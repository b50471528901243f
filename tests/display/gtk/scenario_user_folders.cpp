// The user's own folders as the backend reads them from the desktop, run under the HOME and
// XDG_CONFIG_HOME that the test chose.
#include "scenario_support.hpp"

namespace qora::scenario {

int user_folders_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    const auto text = [](const Result<std::filesystem::path>& folder) {
      return folder ? folder->string() : folder.error_text();
    };
    result["downloads"] = text(app.user_folder(UserFolder::Downloads));
    result["documents"] = text(app.user_folder(UserFolder::Documents));
    result["home"] = text(app.user_folder(UserFolder::Home));
    report(result);
    app.run_on_main([&app] { app.exit(0); });
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
