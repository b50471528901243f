#include "lib/start_routing.hpp"

#include <algorithm>
#include <system_error>

#include "files/files.hpp"
#include "local/local_server.hpp"
#include "module/flavour.hpp"
#include "shell/app_state.hpp"
#include "shell/deep_links.hpp"
#include "shell/document_types.hpp"
#include "shell/server_address.hpp"
#include "shell/shell_files.hpp"
#include "shell/windows.hpp"
#include "update/delayed_update_check.hpp"

namespace qora::lib {
namespace {

constexpr std::string_view kNewDocumentOption = "--nouveau";

std::string local_home_page() { return "/dalvor/local/" + std::string(module::FLAVOUR.module) + "/"; }

std::filesystem::path own_working_dir() {
  std::error_code failed;
  std::filesystem::path dir = std::filesystem::current_path(failed);
  return failed ? std::filesystem::path() : dir;
}

// The documents of the command line, in argument order, then those that arrived before the
// registry existed.
std::vector<std::filesystem::path> start_documents(platform::App& app) {
  std::vector<std::filesystem::path> documents;
  ArgumentSequence args{app.launch_args(), own_working_dir()};
  while (auto document = file_arg_from_argv(args, module::FLAVOUR.module)) {
    documents.push_back(std::move(*document));
  }
  for (auto& pending : shell::PENDING_FILES.take_all()) documents.push_back(std::move(pending));
  return documents;
}

bool asks_for_new_document(const std::vector<std::string>& args) {
  return args.size() > 1 &&
         std::find(args.begin() + 1, args.end(), kNewDocumentOption) != args.end();
}

// Only the first document is registered and opened; the page it opens on is the start path.
std::string start_path(platform::App& app, const std::vector<std::filesystem::path>& documents) {
  if (!documents.empty()) {
    const auto registry = app.state<files::Files>();
    const std::string token = registry ? files::register_file(*registry, documents.front()) : "";
    // A document the registry could not take has no page; the home page stands in for it.
    if (!token.empty()) return shell::local_file_page(token);
    return local_home_page();
  }
  if (asks_for_new_document(app.launch_args())) return local_home_page() + "nouveau/";
  return local_home_page();
}

void show_first_window(platform::App& app, bool ready, bool has_documents,
                       const std::string& path) {
  // Without a local mode the launcher, created visible by the setup step, is the first window.
  if (!local::standalone_home_page(app)) return;
  if (ready && !has_documents) {
    // The launcher's page opens the platform by itself.
    shell::show_settings_window(app, false);
    return;
  }
  if (!shell::open_local_window(app, path)) shell::show_settings_window(app, false);
}

void route_launch_deep_links(platform::App& app) {
  app.listen(std::string(shell::kNewDeepLinkEvent),
             [&app](const std::string& payload) { shell::handle_deep_link_urls(app, payload); });
  for (const auto& link : app.launch_deep_links()) shell::route_deep_link(app, link);
}

}  // namespace

bool auto_ready(platform::App& app) {
  const auto state = app.state<shell::AppState>();
  if (!state) return false;
  const shell::Settings settings = shell::settings_snapshot(*state);
  if (!settings.auto_open || !shell::active_server(settings.active)) return false;
  return std::any_of(settings.servers.begin(), settings.servers.end(),
                     [&](const shell::ServerProfile& profile) {
                       return profile.url == settings.active && profile.last_opened != 0;
                     });
}

std::optional<std::filesystem::path> file_arg_from_argv(ArgumentSequence& args,
                                                         std::string_view module_id) {
  if (args.next == 0) args.next = 1;
  while (args.next < args.args.size()) {
    const std::string& argument = args.args[args.next++];
    if (auto document = shell::document_argument(argument, module_id, args.working_dir)) {
      return document;
    }
  }
  return std::nullopt;
}

void route_start(platform::App& app) {
  const bool ready = auto_ready(app);
  const std::vector<std::filesystem::path> documents = start_documents(app);
  const std::string path = start_path(app, documents);
  show_first_window(app, ready, !documents.empty(), path);
  route_launch_deep_links(app);
  // A main-loop timer rather than a sleeping thread: it cannot wake after the loop has ended.
  app.start_timer(update::kAutomaticCheckDelay, [&app] { update::delayed_update_check(app); });
}

}  // namespace qora::lib
