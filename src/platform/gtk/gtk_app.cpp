#include "platform/gtk/gtk_app.hpp"

#include <cstdio>
#include <utility>

#include "platform/gtk/app_paths.hpp"
#include "platform/gtk/desktop_identity.hpp"
#include "platform/gtk/font_warmup.hpp"
#include "platform/gtk/gtk_web_window.hpp"
#include "platform/gtk/injected_scripts.hpp"
#include "platform/gtk/launch_arguments.hpp"
#include "platform/gtk/launcher_origin.hpp"
#include "platform/gtk/restart_program.hpp"
#include "platform/gtk/startup_timeline.hpp"
#include "platform/gtk/window_icon.hpp"

namespace qora::gtk {

namespace {
constexpr std::size_t kWorkerThreads = 4;
// The most threads the file service's requests run on at once: a few dozen, so that a burst from
// a page queues instead of making a thread per request, and enough that a request waiting for the
// user in a chooser, or a long transfer, leaves plenty for the others.
constexpr std::size_t kRequestThreads = 32;
constexpr const char* kApplicationEndedText = "L’application se termine.";
}  // namespace

GtkApp::GtkApp()
    : schemes_(*this, main_, [this](WebKitWebView* view) { return requester_of(view); }),
      task_threads_(kRequestThreads),
      dialogs_(main_,
               [this](const std::string& label) -> GtkWindow* {
                 auto window = registry_.find(label);
                 return window ? window->gtk_window() : nullptr;
               }),
      notifier_(main_),
      downloads_(main_) {
  main_->bind();
}

GtkApp::~GtkApp() {
  if (workers_) workers_->stop();
  task_threads_.stop();
}

Status GtkApp::configure(platform::AppContext context) {
  context_ = std::move(context);
  default_apps_.set_identifier(context_.identifier);
  std::vector<std::string> served{context_.launcher_scheme};
  for (const auto& [scheme, handler] : registrations_.schemes) served.push_back(scheme);
  request_body_script_ = qora::gtk::request_body_script(served);
  if (registrations_.menu_builder) {
    auto menu = registrations_.menu_builder(*this);
    if (!menu) return menu.error();
    menu_ = std::move(*menu);
  }
  return success();
}

int GtkApp::run(platform::RunEventHandler on_run_event) {
  mark_startup("run");
  start_loading_fonts_in_background();
  main_->bind();
  on_run_event_ = std::move(on_run_event);
  name_program(context_.identifier);
  application_ = gtk_application_new(context_.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  connect_signals();

  std::vector<std::string> args = process_arguments();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(application_), static_cast<int>(args.size()), argv.data());
  const int code = exit_requested_ ? exit_code_.load() : status;
  const std::optional<std::filesystem::path> restart = restart_program();
  shut_down();
  if (restart && code == 0) exec_program(*restart);
  return code;
}

std::optional<std::filesystem::path> GtkApp::restart_program() {
  std::lock_guard lock(mutex_);
  return restart_program_;
}

void GtkApp::connect_signals() {
  g_signal_connect(application_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(application_, "shutdown", G_CALLBACK(on_shutdown), this);
  g_signal_connect(application_, "notify::is-registered",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { mark_startup("name-owned"); }),
                   nullptr);
}

// Only the instance that stays (the primary) starts up; a second launch forwards its command
// line and leaves.
void GtkApp::on_startup(GApplication* application, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  mark_startup("gtk-ready");
  self.contexts_.create(std::filesystem::path(g_get_user_data_dir()) / self.context_.identifier,
                        std::filesystem::path(g_get_user_cache_dir()) / self.context_.identifier);
  // Both contexts answer every scheme of the application, as the one shared context did.
  for (WebKitWebContext* web : {self.contexts_.launcher(), self.contexts_.platform()}) {
    self.schemes_.serve(web, self.context_.launcher_scheme,
                        launcher_origin_handler(self.context_.launcher_host,
                                                self.context_.launcher_asset),
                        /*cors=*/false);
    for (const auto& [scheme, handler] : self.registrations_.schemes) {
      self.schemes_.serve(web, scheme, handler, /*cors=*/true);
    }
  }
  self.workers_ = std::make_unique<WorkerPool>(kWorkerThreads);
  name_window_class(self.context_.identifier);
  use_application_icon(self.context_.icon_name, icon_dir_for(current_executable()),
                       self.context_.window_icon_rgba);
  g_set_application_name(self.context_.product_name.c_str());
  self.notifier_.attach(application);
  self.downloads_.attach(self.contexts_.platform(),
                         [&self](WebKitWebView* view) { return self.download_handler_of(view); });
}

int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  if (!self.launched_) {
    self.launched_ = true;
    self.primary_launch(args);
  } else {
    const char* cwd = g_application_command_line_get_cwd(command_line);
    self.launch_feedback_id_ = launch_feedback_id(command_line);
    self.second_launch(args, cwd ? cwd : "");
    // The window the launch brought forward has ended the feedback; when it brought none
    // forward, the feedback ends here rather than spin on until the desktop gives up.
    self.main_->post([&self] { end_launch_feedback(self.take_launch_feedback_id()); });
  }
  return 0;  // the exit status of a second launch
}

std::string GtkApp::take_launch_feedback_id() { return std::exchange(launch_feedback_id_, {}); }

// Runs before the toolkit's own shutdown: from here on no queued work may touch it.
void GtkApp::on_shutdown(GApplication* application, gpointer data) {
  auto& self = *static_cast<GtkApp*>(data);
  // The restarted program must find the bus name free, or it would hand its launch to this
  // ending process. The name is given up here, while the application is still registered on the
  // bus: once the event loop has returned, it has no connection left to do it with.
  const bool restarting = !self.exit_requested_ || self.exit_code_.load() == 0;
  if (restarting && self.restart_program()) release_instance_name(application);
  self.main_->close();
}

void GtkApp::primary_launch(const std::vector<std::string>& args) {
  {
    std::lock_guard lock(mutex_);
    launch_args_ = args;
    launch_deep_links_ = deep_link_arguments(args, context_.deep_link_schemes);
  }
  // Documents given at launch arrive before setup, as they would from the desktop.
  deliver_opened_urls(args);
  if (!registrations_.setup) return;
  const Status setup = registrations_.setup(*this);
  mark_startup("setup-done");
  if (setup) return;
  std::fprintf(stderr, "%s: setup failed: %s\n", context_.product_name.c_str(),
               setup.error_text().c_str());
  exit(1);
}

void GtkApp::second_launch(const std::vector<std::string>& args, const std::string& cwd) {
  // The handler routes the launch's deep links itself; they are not announced a second time.
  if (registrations_.second_instance) registrations_.second_instance(*this, args, cwd);
  deliver_opened_urls(args);
}

void GtkApp::deliver_opened_urls(const std::vector<std::string>& args) {
  auto urls = file_url_arguments(args);
  if (urls.empty() || !on_run_event_) return;
  on_run_event_(*this, platform::RunEvent{platform::OpenedUrls{std::move(urls)}});
}

void GtkApp::shut_down() {
  // Tasks that could run long see it and end, so that the workers joined below end soon.
  mark_ending();
  // Waiting callers wake up first, so that no worker stays blocked on a loop that has stopped.
  main_->close();
  // The web contexts may outlive the application, and their routes with them.
  schemes_.close();
  timers_.clear();
  if (workers_) workers_->stop();
  task_threads_.stop();
  for (const auto& window : registry_.take_all()) window->tear_down();
  // Their handlers take away what the downloads wrote; with the windows gone, no page hears it.
  // The web context, which the downloads listen to, goes next.
  downloads_.abandon_all();
  contexts_.release();
  g_clear_object(&application_);
}

DownloadTarget GtkApp::download_handler_of(WebKitWebView* view) {
  if (!view) return {};
  for (const auto& window : registry_.all()) {
    if (window->view() == view) return DownloadTarget{window->label(), window->download_handler()};
  }
  return {};
}

Requester GtkApp::requester_of(WebKitWebView* view) {
  if (!view) return {};
  for (const auto& window : registry_.all()) {
    if (window->view() == view) return Requester{window->label(), window->committed_url()};
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// App

Result<platform::WindowPtr> GtkApp::build_window(platform::WindowOptions options) {
  return main_->call<Result<platform::WindowPtr>>(
      [this, options]() -> Result<platform::WindowPtr> {
        auto built = GtkWebWindow::create(*this, options);
        if (!built) return built.error();
        return platform::WindowPtr(std::move(*built));
      },
      error(kApplicationEndedText));
}

platform::WindowPtr GtkApp::window(std::string_view label) { return registry_.find(label); }

std::vector<platform::WindowPtr> GtkApp::windows() {
  auto all = registry_.all();
  return {all.begin(), all.end()};
}

void GtkApp::exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  mark_ending();
  main_->post([this] {
    if (application_) g_application_quit(G_APPLICATION(application_));
  });
}

void GtkApp::restart_on_exit(std::optional<std::filesystem::path> program) {
  std::lock_guard lock(mutex_);
  restart_program_ = std::move(program);
}

void GtkApp::run_on_main(std::function<void()> work) { main_->post(std::move(work)); }

void GtkApp::spawn(std::function<void()> task) {
  if (workers_) workers_->submit(std::move(task));
}

void GtkApp::spawn_thread(std::function<void()> task) { task_threads_.start(std::move(task)); }

platform::TimerId GtkApp::start_timer(std::chrono::milliseconds delay, std::function<void()> work) {
  return timers_.start(delay, std::move(work));
}

void GtkApp::cancel_timer(platform::TimerId id) { timers_.cancel(id); }

Result<std::filesystem::path> GtkApp::config_dir() {
  return std::filesystem::path(g_get_user_config_dir()) / context_.identifier;
}

std::filesystem::path GtkApp::resource_dir() { return resource_dir_for(current_executable()); }

Result<std::filesystem::path> GtkApp::user_folder(platform::UserFolder kind) {
  // GLib reads the desktop's user-dirs.dirs.
  const char* named = nullptr;
  switch (kind) {
    case platform::UserFolder::Downloads:
      named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      break;
    case platform::UserFolder::Documents:
      named = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      break;
    case platform::UserFolder::Home:
      break;
  }
  if (named && *named) return std::filesystem::path(named);
  const char* home = g_get_home_dir();
  if (!home || !*home) return error("Dossier personnel introuvable.");
  // Where the desktop would make a folder it does not name, below the home folder.
  if (kind == platform::UserFolder::Documents) return std::filesystem::path(home) / "Documents";
  return std::filesystem::path(home);
}

std::int64_t GtkApp::unix_time_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<std::string> GtkApp::launch_args() {
  std::lock_guard lock(mutex_);
  return launch_args_;
}

std::vector<std::string> GtkApp::launch_deep_links() {
  std::lock_guard lock(mutex_);
  return launch_deep_links_;
}

void GtkApp::listen(const std::string& event, std::function<void(const std::string&)> handler) {
  // Nothing announces events on this desktop yet: deep links come with second launches.
  std::lock_guard lock(mutex_);
  listeners_[event].push_back(std::move(handler));
}

}  // namespace qora::gtk
