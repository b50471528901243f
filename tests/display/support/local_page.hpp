#pragma once
// What the display tests of the local mode share: a test program whose offline pages are laid
// out beside it, the context of its GtkApplication, the local window, and the page's report,
// which the page POSTs to "/__rapport__" when it is done.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "child_processes.hpp"
#include "local/local_server.hpp"
#include "platform/gtk/app_paths.hpp"
#include "platform/platform.hpp"

namespace qora::display_testing {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of the test's own, removed when it goes out of scope once the web engine's processes
// have ended: make it before the application whose website data it holds.
class FolderRemovedLast {
 public:
  explicit FolderRemovedLast(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~FolderRemovedLast() {
    wait_for_child_processes();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FolderRemovedLast(const FolderRemovedLast&) = delete;
  FolderRemovedLast& operator=(const FolderRemovedLast&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The backend finds the local mode's pages in "standalone" beside the program's resources; each
// test program has a resource folder of its own. The pages and the work folder go with the test,
// and so do the application's settings, website data and caches, kept in a temporary folder of
// the test's own (make the folder before the application).
class StandaloneFolder {
 public:
  StandaloneFolder()
      : app_data_(std::filesystem::temp_directory_path() /
                  ("qora-local-" + std::to_string(::getpid()))),
        resources_(gtk::resource_dir_for(gtk::current_executable())),
        work_(resources_ / ("work-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(standalone());
    setenv("XDG_CONFIG_HOME", (app_data_.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (app_data_.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (app_data_.path() / "cache").c_str(), 1);
  }
  ~StandaloneFolder() {
    std::filesystem::remove_all(standalone());
    std::filesystem::remove_all(work_);
  }
  StandaloneFolder(const StandaloneFolder&) = delete;
  StandaloneFolder& operator=(const StandaloneFolder&) = delete;

  // `relative` is inside "standalone", for example "pages/home.html".
  void add(const std::string& relative, const std::string& bytes) const {
    write_file(standalone() / relative, bytes);
  }
  std::filesystem::path resources() const { return resources_; }
  std::filesystem::path standalone() const { return resources_ / "standalone"; }
  // A folder for the test's documents and registry, private to this process.
  std::filesystem::path work() const { return work_; }

 private:
  FolderRemovedLast app_data_;  // removed after the rest
  std::filesystem::path resources_;
  std::filesystem::path work_;
};

// Launcher assets of one page: `html` at `path`, nothing else.
inline std::function<std::optional<platform::SchemeResponse>(std::string_view)> launcher_page_at(
    std::string path, std::string html) {
  return [path = std::move(path), html = std::move(html)](
             std::string_view asked) -> std::optional<platform::SchemeResponse> {
    if (asked != path) return std::nullopt;
    return platform::SchemeResponse{
        .status = 200, .content_type = "text/html; charset=utf-8", .body = html};
  };
}

// A test application: the launcher's scheme answers `launcher_asset` (nothing by default).
inline platform::AppContext test_context(
    std::string product_name, std::string identifier,
    std::function<std::optional<platform::SchemeResponse>(std::string_view)> launcher_asset =
        nullptr) {
  static const std::string icon(32 * 32 * 4, '\x7f');
  platform::AppContext context;
  context.product_name = std::move(product_name);
  context.identifier = std::move(identifier) + std::to_string(::getpid());
  context.version = "1.0.0";
  context.launcher_scheme = "qora-test-app";
  context.launcher_host = "localhost";
  context.launcher_asset = launcher_asset
                               ? std::move(launcher_asset)
                               : [](std::string_view) -> std::optional<platform::SchemeResponse> {
                                   return std::nullopt;
                                 };
  context.window_icon_rgba = icon;
  return context;
}

// The setup of a local-mode test: the local window on the home page with `query`, and a watchdog
// that ends the run with status 3, and says so, when the page has not finished in `limit`.
inline Status open_local_window(platform::App& app, const std::string& query,
                                std::chrono::seconds limit, bool& timed_out,
                                const std::string& title = "Local") {
  app.start_timer(limit, [&app, &timed_out] {
    timed_out = true;
    app.exit(3);
  });
  auto window = app.build_window(platform::WindowOptions{
      .label = "local", .url = "qora-local://localhost/dalvor/local/vantrel/" + query, .title = title});
  if (!window) return window.error();
  return success();
}

inline bool is_report(const platform::SchemeRequest& request) {
  return request.uri.find("/__rapport__") != std::string::npos;
}

// Answers the report, then hands its body and the reporting window's label to `then` on the
// main thread. A body is read away from the main thread, which only hands its pieces over.
inline void take_report(platform::App& app, platform::SchemeRequest request,
                        platform::SchemeResponderPtr responder,
                        std::function<void(platform::App&, std::string label, std::string body)> then) {
  platform::App* on = &app;
  std::thread([on, request = std::move(request), responder = std::move(responder),
               then = std::move(then)]() mutable {
    std::string body = platform::read_whole_body(request.body, 1 << 20).value_or("");
    responder->respond(platform::SchemeResponse{.status = 204});
    on->run_on_main([on, label = request.webview_label, body = std::move(body),
                     then = std::move(then)]() mutable { then(*on, std::move(label), std::move(body)); });
  }).detach();
}

// The local mode's scheme as the application serves it, but for the page's report, which is
// answered and handed to `then` on the main thread, as take_report does.
inline platform::SchemeHandler local_scheme_with_report(
    std::function<void(platform::App&, std::string label, std::string body)> then) {
  return [then = std::move(then)](platform::App& app, platform::SchemeRequest request,
                                  platform::SchemeResponderPtr responder) {
    if (!is_report(request)) {
      local::serve_local_request(app, std::move(request), std::move(responder));
      return;
    }
    take_report(app, std::move(request), std::move(responder), then);
  };
}

// Passes the answer on and keeps its status for the test.
class WatchingResponder : public platform::SchemeResponder {
 public:
  WatchingResponder(platform::SchemeResponderPtr inner, std::function<void(int)> seen)
      : inner_(std::move(inner)), seen_(std::move(seen)) {}
  void respond(platform::SchemeResponse response) override {
    seen_(response.status);
    inner_->respond(std::move(response));
  }

 private:
  platform::SchemeResponderPtr inner_;
  std::function<void(int)> seen_;
};

}  // namespace qora::display_testing
