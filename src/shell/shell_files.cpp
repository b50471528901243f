#include "shell/shell_files.hpp"

#include "files/files.hpp"
#include "module/flavour.hpp"
#include "shell/windows.hpp"

namespace qora::shell {
namespace {

// The inside of a single-quoted script string. A token made here is 32 hex digits and passes
// unchanged; a token read back from "fichiers.json" can be any text, and must never end the
// string and become script of its own.
std::string single_quoted_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '\'') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      // Line terminators inside a string literal end it in older engines.
      out += text.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void bring_forward_ignoring_failures(platform::Window& window) {
  (void)window.unminimize();
  (void)window.show();
  (void)window.set_focus();
}

// A page with unsaved changes must not be navigated away: it is handed the token instead.
void open_in_local(platform::App& app, files::Files& registry, const std::string& token) {
  const bool modified = files::window_is_modified(registry, "local");
  const platform::WindowPtr local = app.window("local");
  if (local && modified) {
    if (local->eval(open_shell_file_script(token))) bring_forward_ignoring_failures(*local);
    return;
  }
  if (!open_local_window(app, local_file_page(token))) show_settings_window(app, false);
}

}  // namespace

// Constant-initialised: ready before any code of the process runs, whatever the order of start.
constinit PendingFiles PENDING_FILES;

void PendingFiles::append(const std::vector<std::filesystem::path>& paths) {
  std::lock_guard lock(mutex_);
  paths_.insert(paths_.end(), paths.begin(), paths.end());
}

std::vector<std::filesystem::path> PendingFiles::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> taken;
  taken.swap(paths_);
  return taken;
}

std::string local_file_page(std::string_view token) {
  return "/dalvor/local/" + std::string(module::FLAVOUR.module) + "/?fichier=" + std::string(token);
}

std::string open_shell_file_script(std::string_view token) {
  const std::string quoted = single_quoted_body(token);
  return "window.Dalvor&&Dalvor.File&&Dalvor.File.openShellFile?Dalvor.File.openShellFile('" +
         quoted + "'):(location.href='/dalvor/local/" + std::string(module::FLAVOUR.module) +
         "/?fichier=" + quoted + "')";
}

void open_shell_files(platform::App& app, const std::vector<std::filesystem::path>& paths) {
  const auto registry = app.state<files::Files>();
  if (!registry) {
    PENDING_FILES.append(paths);
    return;
  }
  for (const auto& path : paths) {
    const std::string token = files::register_file(*registry, path);
    if (token.empty()) continue;
    open_in_local(app, *registry, token);
  }
}

}  // namespace qora::shell
