#pragma once
// Collects the start-up registrations, checks the configuration and runs the application.
#include <memory>

#include "platform/gtk/gtk_app.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

class GtkAppBuilder : public platform::AppBuilder {
 public:
  void single_instance(platform::SecondInstanceHandler handler) override;
  // Deep links arrive as launch arguments, notifications and badges need no set-up, and
  // updates are the application's own work: these plugins have nothing to prepare here.
  void deep_link_plugin() override {}
  void notification_plugin() override {}
  void updater_plugin() override {}
  void async_scheme(const std::string& scheme, platform::SchemeHandler handler) override;
  void manage_any(std::type_index type, std::shared_ptr<void> state,
                  std::string_view name) override;
  void menu(platform::MenuBuilder builder) override;
  void on_menu_event(platform::MenuEventHandler handler) override;
  void command_handler(platform::CommandHandler handler) override;
  void setup(platform::SetupHook hook) override;
  Status build(platform::AppContext context) override;
  int run(platform::RunEventHandler on_run_event) override;

 private:
  std::unique_ptr<GtkApp> app_ = std::make_unique<GtkApp>();
  bool built_ = false;
};

}  // namespace qora::gtk
