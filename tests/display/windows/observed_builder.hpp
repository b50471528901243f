#pragma once
// The real application builder, with the application id replaced (parallel runs must not meet on
// the session bus) and a look-in after the setup step: the scenario receives the running
// application exactly as the launcher commands and menus do.
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace qora::windows_scenario {

using AfterSetup = std::function<void(platform::App&)>;

class ObservedBuilder : public platform::AppBuilder {
 public:
  ObservedBuilder(std::unique_ptr<platform::AppBuilder> inner, std::string identifier,
                  AfterSetup after_setup)
      : inner_(std::move(inner)), identifier_(std::move(identifier)),
        after_setup_(std::move(after_setup)) {}

  void single_instance(platform::SecondInstanceHandler h) override { inner_->single_instance(std::move(h)); }
  void deep_link_plugin() override { inner_->deep_link_plugin(); }
  void notification_plugin() override { inner_->notification_plugin(); }
  void updater_plugin() override { inner_->updater_plugin(); }
  void async_scheme(const std::string& scheme, platform::SchemeHandler h) override {
    inner_->async_scheme(scheme, std::move(h));
  }
  void manage_any(std::type_index type, std::shared_ptr<void> state, std::string_view name) override {
    inner_->manage_any(type, std::move(state), name);
  }
  void menu(platform::MenuBuilder b) override { inner_->menu(std::move(b)); }
  void on_menu_event(platform::MenuEventHandler h) override { inner_->on_menu_event(std::move(h)); }
  void command_handler(platform::CommandHandler h) override { inner_->command_handler(std::move(h)); }
  void setup(platform::SetupHook hook) override {
    inner_->setup([hook = std::move(hook), after = after_setup_](platform::App& app) {
      Status done = hook(app);
      if (done) after(app);
      return done;
    });
  }
  Status build(platform::AppContext context) override {
    context.identifier = identifier_;
    return inner_->build(std::move(context));
  }
  int run(platform::RunEventHandler on_run_event) override { return inner_->run(std::move(on_run_event)); }

 private:
  std::unique_ptr<platform::AppBuilder> inner_;
  std::string identifier_;
  AfterSetup after_setup_;
};

}  // namespace qora::windows_scenario
