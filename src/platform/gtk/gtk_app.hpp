#pragma once
// The running application: a GtkApplication (one instance per identifier; a second launch hands
// its command line to the first), its windows, the async runtime, timers and desktop services.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/app_registrations.hpp"
#include "platform/gtk/gtk_default_apps.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/gtk_downloads.hpp"
#include "platform/gtk/gtk_notifier.hpp"
#include "platform/gtk/gtk_opener.hpp"
#include "platform/gtk/main_loop_timers.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/scheme_server.hpp"
#include "platform/gtk/web_contexts.hpp"
#include "platform/gtk/window_registry.hpp"
#include "platform/gtk/task_threads.hpp"
#include "platform/gtk/worker_pool.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

class GtkApp : public platform::App {
 public:
  GtkApp();
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  AppRegistrations& registrations() { return registrations_; }
  // Keeps the configuration and makes the menu; failure carries the menu builder's text.
  Status configure(platform::AppContext context);
  int run(platform::RunEventHandler on_run_event);

  Result<platform::WindowPtr> build_window(platform::WindowOptions options) override;
  platform::WindowPtr window(std::string_view label) override;
  std::vector<platform::WindowPtr> windows() override;
  void exit(int code) override;
  void restart_on_exit(std::optional<std::filesystem::path> program) override;
  void run_on_main(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void spawn_thread(std::function<void()> task) override;
  platform::TimerId start_timer(std::chrono::milliseconds delay,
                                std::function<void()> work) override;
  void cancel_timer(platform::TimerId id) override;
  Result<std::filesystem::path> config_dir() override;
  std::filesystem::path resource_dir() override;
  Result<std::filesystem::path> user_folder(platform::UserFolder kind) override;
  std::int64_t unix_time_now() override;
  std::vector<std::string> launch_args() override;
  std::vector<std::string> launch_deep_links() override;
  void listen(const std::string& event, std::function<void(const std::string&)> handler) override;
  platform::Dialogs& dialogs() override { return dialogs_; }
  platform::Opener& opener() override { return opener_; }
  platform::Notifier& notifier() override { return notifier_; }
  platform::DefaultApps& default_apps() override { return default_apps_; }

  // For the windows (main thread).
  const std::shared_ptr<MainThread>& main_thread() const { return main_; }
  GtkApplication* application() const { return application_; }
  // The context of the platform windows, which keeps their website data on disk.
  WebKitWebContext* web_context() const { return contexts_.platform(); }
  // The context a window of this label runs in: the launcher has one of its own.
  WebKitWebContext* web_context_for(std::string_view label) const {
    return contexts_.for_window(label);
  }
  const platform::AppContext& context() const { return context_; }
  const std::optional<platform::Menu>& menu() const { return menu_; }
  const std::string& request_body_script() const { return request_body_script_; }
  WindowRegistry& registry() { return registry_; }
  // The launch feedback id of the second launch being handled, handed once to the window it
  // brings forward; empty when there is none or it was taken.
  std::string take_launch_feedback_id();

 private:
  void connect_signals();
  void primary_launch(const std::vector<std::string>& args);
  void second_launch(const std::vector<std::string>& args, const std::string& cwd);
  void deliver_opened_urls(const std::vector<std::string>& args);
  void shut_down();
  std::optional<std::filesystem::path> restart_program();
  Requester requester_of(WebKitWebView* view);
  DownloadTarget download_handler_of(WebKitWebView* view);

  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
  static void on_shutdown(GApplication*, gpointer self);

  std::shared_ptr<MainThread> main_ = std::make_shared<MainThread>();
  AppRegistrations registrations_;
  platform::AppContext context_;
  std::optional<platform::Menu> menu_;
  std::string request_body_script_;
  platform::RunEventHandler on_run_event_;
  GtkApplication* application_ = nullptr;
  bool launched_ = false;
  std::string launch_feedback_id_;  // main thread only
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};

  WebContexts contexts_;
  WindowRegistry registry_;
  SchemeServer schemes_;
  MainLoopTimers timers_;
  std::unique_ptr<WorkerPool> workers_;
  TaskThreads task_threads_;
  GtkDialogs dialogs_;
  GtkOpener opener_;
  GtkNotifier notifier_;
  GtkDefaultApps default_apps_;
  GtkDownloads downloads_;

  std::mutex mutex_;
  std::vector<std::string> launch_args_;
  std::vector<std::string> launch_deep_links_;
  std::optional<std::filesystem::path> restart_program_;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners_;
};

}  // namespace qora::gtk
