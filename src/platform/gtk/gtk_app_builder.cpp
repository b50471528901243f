/*
 * Records the start-up registrations on the GtkApp it owns, checks the configuration in build, and
 * lets run start the application only after build has succeeded. Most registration methods only
 * store a handler in the app's registrations, to be read when the application configures and
 * starts. build checks the identifier, every custom scheme including the launcher's, and the
 * launcher host, then hands the context to GtkApp::configure. A second build is refused once one
 * has succeeded.
 */
#include "platform/gtk/gtk_app_builder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <gio/gio.h>

#include "platform/gtk/gtk_backend.hpp"

namespace qora::gtk {

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), kept to lower case as WebKit compares.
bool valid_scheme(const std::string& scheme) {
  // The first character must be a lower-case letter, so "Http" or "1x" is refused, and so is the
  // empty name.
  if (scheme.empty() || !std::islower(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::unique_ptr<platform::AppBuilder> make_app_builder() {
  return std::make_unique<GtkAppBuilder>();
}

void GtkAppBuilder::single_instance(platform::SecondInstanceHandler handler) {
  app_->registrations().second_instance = std::move(handler);
}

void GtkAppBuilder::async_scheme(const std::string& scheme, platform::SchemeHandler handler) {
  app_->registrations().schemes.emplace_back(scheme, std::move(handler));
}

void GtkAppBuilder::manage_any(std::type_index type, std::shared_ptr<void> state,
                               std::string_view name) {
  app_->states().manage_any(type, std::move(state), name);
}

void GtkAppBuilder::menu(platform::MenuBuilder builder) {
  app_->registrations().menu_builder = std::move(builder);
}

void GtkAppBuilder::on_menu_event(platform::MenuEventHandler handler) {
  app_->registrations().menu_event = std::move(handler);
}

void GtkAppBuilder::command_handler(platform::CommandHandler handler) {
  app_->registrations().commands = std::move(handler);
}

void GtkAppBuilder::setup(platform::SetupHook hook) {
  app_->registrations().setup = std::move(hook);
}

Status GtkAppBuilder::build(platform::AppContext context) {
  if (built_) return error("application already built");
  if (!g_application_id_is_valid(context.identifier.c_str())) {
    return error("invalid application identifier: " + context.identifier);
  }
  // The launcher's own scheme goes first in the list and is checked with the registered ones,
  // since both are served.
  std::vector<std::string> schemes{context.launcher_scheme};
  for (const auto& [scheme, handler] : app_->registrations().schemes) schemes.push_back(scheme);
  for (std::size_t i = 0; i < schemes.size(); ++i) {
    if (!valid_scheme(schemes[i])) return error("invalid custom scheme: " + schemes[i]);
    // Only the entries before position i are searched, so a duplicate is reported at its second
    // occurrence. A registered scheme equal to the launcher's is therefore reported as registered
    // twice.
    if (std::find(schemes.begin(), schemes.begin() + i, schemes[i]) != schemes.begin() + i) {
      return error("custom scheme registered twice: " + schemes[i]);
    }
  }
  if (context.launcher_host.empty()) return error("launcher host missing");
  // When configure fails, for example because the menu builder fails, built_ stays false, so run
  // will refuse to start.
  if (auto configured = app_->configure(std::move(context)); !configured) return configured;
  built_ = true;
  return success();
}

int GtkAppBuilder::run(platform::RunEventHandler on_run_event) {
  // Without a successful build there is no checked identifier or configured context to start from.
  if (!built_) {
    std::fprintf(stderr, "the application was run before it was built\n");
    return 1;
  }
  return app_->run(std::move(on_run_event));
}

}  // namespace qora::gtk
