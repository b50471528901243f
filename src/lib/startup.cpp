#include "lib/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "attention/attention.hpp"
#include "lib/commands.hpp"
#include "lib/config.hpp"
#include "lib/setup.hpp"
#include "local/local_server.hpp"
#include "menu/app_menu.hpp"
#include "menu/menu_event.hpp"
#include "shell/launch_routing.hpp"
#include "update/install_prefix.hpp"
#include "update/pending.hpp"

namespace qora::lib {

namespace {

constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

struct ConfigurationJob {
  std::optional<platform::AppContext> context;
  bool failed = false;
};

void* build_configuration(void* arg) {
  auto* job = static_cast<ConfigurationJob*>(arg);
  try {
    job->context = generated_context();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "configuration: %s\n", e.what());
    job->failed = true;
  }
  return nullptr;
}

// The configuration is one long run of code; it gets a deep stack of its own.
std::optional<platform::AppContext> configuration_on_deep_stack() {
  ConfigurationJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigurationStack);
  pthread_t thread;
  int made = pthread_create(&thread, &attr, build_configuration, &job);
  pthread_attr_destroy(&attr);
  if (made != 0) {
    std::fprintf(stderr, "configuration: cannot start its thread\n");
    std::exit(kRunFailureStatus);
  }
  pthread_join(thread, nullptr);
  if (job.failed) return std::nullopt;
  return std::move(job.context);
}

}  // namespace

int start_application(platform::AppBuilder& builder) {
  builder.single_instance(shell::on_second_instance);
  builder.deep_link_plugin();
  builder.notification_plugin();
  builder.updater_plugin();
  builder.async_scheme("qora-local", local::serve_local_request);
  builder.manage(std::make_shared<attention::Attention>(), "Attention");
  // Where this release is installed, read before anything can replace the running program.
  const auto prefix = update::running_prefix();
  // An install that a kill or a power cut interrupted is finished or undone before this release
  // reads any of its files.
  if (prefix) update::settle_interrupted_installs(*prefix);
  builder.manage(std::make_shared<update::Pending>(prefix), "Pending");
  builder.menu(menu::build_app_menu);
  builder.on_menu_event(menu::handle_menu_event);
  builder.command_handler(launcher_command_handler());
  builder.setup(setup_app);

  auto context = configuration_on_deep_stack();
  if (!context) return kRunFailureStatus;

  if (auto built = builder.build(std::move(*context)); !built) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kRunFailure.size()), kRunFailure.data(),
                 built.error_text().c_str());
    return kRunFailureStatus;
  }
  return builder.run(shell::on_run_event);
}

}  // namespace qora::lib
