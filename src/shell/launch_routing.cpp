/*
 * Handles outside requests while the application runs: a second launch's arguments and the
 * opened-documents run event. For a second launch, document paths come first, then file URLs that
 * the later event will open, then deep links, and finally bringing a window forward. Both paths
 * share opened_document_paths, which keeps only local "file" URLs naming existing regular files
 * with a supported extension.
 */
#include "shell/launch_routing.hpp"

#include <span>
#include <system_error>

#include "lib/config.hpp"
#include "module/flavour.hpp"
#include "shell/deep_links.hpp"
#include "shell/document_types.hpp"
#include "shell/shell_files.hpp"
#include "shell/windows.hpp"
#include "util/url.hpp"

namespace qora::shell {
namespace {

constexpr std::string_view kFileUrlPrefix = "file://";

bool is_deep_link_argument(const std::string& argument) {
  return argument.starts_with(std::string(lib::kDeepLinkScheme) + "://");
}

// The local path of a "file" URL of this machine, or nothing.
std::optional<std::filesystem::path> local_path_of(std::string_view text) {
  const std::optional<url::Url> parsed = url::parse(text);
  if (!parsed || parsed->scheme() != "file" || parsed->has_opaque_path()) return std::nullopt;
  const std::string host = parsed->host_text();
  if (!host.empty() && host != "localhost") return std::nullopt;
  const std::string path = url::percent_decode(parsed->path());
  // "%00" would cut the path short in every system call and name another file than the one the
  // extension was read from.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

// Each step runs even when an earlier one fails, so a window that cannot be unminimized may still
// be shown and focused.
void bring_forward_ignoring_failures(platform::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

void bring_something_forward(platform::App& app) {
  // "main" is preferred to "local"; with neither open, the launcher is shown instead.
  for (const char* label : {"main", "local"}) {
    if (auto window = app.window(label)) {
      bring_forward_ignoring_failures(*window);
      return;
    }
  }
  show_settings_window(app, false);
}

}  // namespace

std::vector<std::filesystem::path> opened_document_paths(const std::vector<std::string>& urls) {
  std::vector<std::filesystem::path> kept;
  for (const auto& text : urls) {
    std::optional<std::filesystem::path> path = local_path_of(text);
    if (!path) continue;
    std::error_code failed;
    // The error_code overload makes a missing or unreadable path just fail the test instead of
    // throwing.
    if (!std::filesystem::is_regular_file(*path, failed)) continue;
    if (!supported_extension(*path, module::FLAVOUR.module)) continue;
    kept.push_back(std::move(*path));
  }
  return kept;
}

void on_second_instance(platform::App& app, const std::vector<std::string>& args,
                        const std::string& working_dir) {
  // The first argument is the program itself and is skipped; an empty argument list gives an empty
  // span.
  const std::span<const std::string> after_program =
      args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);
  const auto documents =
      supported_file_args(after_program, module::FLAVOUR.module, std::filesystem::path(working_dir));
  if (!documents.empty()) {
    open_shell_files(app, documents);
    return;
  }

  // Documents given as file URLs reach the open-documents event right after this call; they are
  // what the launch asks for, as paths are.
  std::vector<std::string> file_urls;
  for (const auto& argument : after_program) {
    if (argument.starts_with(kFileUrlPrefix)) file_urls.push_back(argument);
  }
  // If any file URL would be kept, nothing else is done here, so the open-documents event is not
  // followed by a deep link or a window brought forward.
  if (!opened_document_paths(file_urls).empty()) return;

  std::vector<std::string> links;
  for (const auto& argument : args) {
    if (is_deep_link_argument(argument)) links.push_back(argument);
  }
  if (links.empty()) {
    bring_something_forward(app);
    return;
  }
  // Each deep link is routed in argument order, each with its own fallback.
  for (const auto& link : links) route_deep_link(app, link);
}

void on_run_event(platform::App& app, const platform::RunEvent& event) {
  const auto* opened = std::get_if<platform::OpenedUrls>(&event);
  // Any other run event is left alone here.
  if (!opened) return;
  const auto paths = opened_document_paths(opened->urls);
  if (!paths.empty()) open_shell_files(app, paths);
}

}  // namespace qora::shell
