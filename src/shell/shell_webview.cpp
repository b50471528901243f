#include "shell/shell_webview.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "assets/launcher_assets.hpp"
#include "attention/on_title_changed.hpp"
#include "downloads/on_download.hpp"
#include "lib/config.hpp"
#include "shell/app_state.hpp"
#include "shell/navigation_policy.hpp"

namespace qora::shell {
namespace {

std::string js_string(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// The toolbar script is compiled into the launcher assets; a build without it, or with a damaged
// copy, is broken beyond repair at run time.
std::string toolbar_script() {
  const assets::LauncherAsset* asset = assets::find_launcher_asset("/platform-toolbar.js");
  std::optional<std::string> text = asset ? assets::decompress_asset(*asset) : std::nullopt;
  if (!text) {
    std::fprintf(stderr, "launcher assets: platform-toolbar.js missing or damaged\n");
    std::abort();
  }
  return std::move(*text);
}

std::string build_init_script() {
  std::string script = "window.QORADesktopShell=Object.freeze({version:";
  script += js_string(lib::kShellVersion);
  script += ",os:";
  script += js_string(lib::kShellOs);
  script += ",settingsRoute:";
  script += js_string(kServerSettingsRoute);
  script += "});\n";
  script += toolbar_script();
  return script;
}

}  // namespace

const std::string& shell_init_script() {
  static const std::string script = build_init_script();
  return script;
}

bool is_local_url(const url::Url& url) { return url.scheme() == kLocalScheme; }

platform::WindowOptions shell_window_config(platform::App& app, const std::string& label,
                                            const url::Url& start_url,
                                            const url::Origin& window_origin) {
  platform::WindowOptions options;
  options.label = label;
  // Local pages come from the "qora-local" scheme registered at start-up, every other URL from
  // the network: the web view tells them apart by the scheme of this text.
  options.url = start_url.href();
  options.init_scripts.push_back(shell_init_script());
  options.on_navigation = [&app, window_origin](const platform::NavigationRequest& request) {
    return on_navigation(app, window_origin, request);
  };
  options.on_new_window = [&app, window_origin](const platform::NewWindowRequest& request) {
    on_new_window(app, window_origin, request);
  };
  options.on_page_load = [&app](const std::string& window_label, platform::PageLoad event) {
    on_page_load(app, window_label, event);
  };
  options.on_title_changed = [&app](const std::string& window_label, const std::string& title) {
    attention::on_title_changed(app, window_label, title);
  };
  // Without the application state there is nowhere to keep the chosen names: the download is
  // dropped with its unanswered decision.
  options.on_download = [&app](const std::string& window_label,
                               const platform::DownloadEvent& event) {
    if (auto state = app.state<AppState>()) {
      downloads::on_download(app, state->download_names, state->page_dialogs, window_label, event);
    }
  };
  options.on_print = [&app](const std::string& window_label, platform::PrintEvent& event) {
    if (auto state = app.state<AppState>()) {
      downloads::on_print(app, state->page_dialogs, window_label, event);
    }
  };
  return options;
}

}  // namespace qora::shell
