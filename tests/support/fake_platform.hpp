#pragma once
// A recording fake of the platform layer. Everything it is asked to do lands in `log` as one
// readable line ("show main", "eval settings window.x()", "build popup-1 https://…"), so tests
// assert on the whole sequence. Work handed to the main thread, to tasks and to timers waits in
// queues until `drain()` or `advance()` runs it: tests decide when "later" happens.
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qora::fake {

using namespace qora::platform;

class FakeApp;

class FakeWindow : public Window {
 public:
  FakeWindow(FakeApp& app, WindowOptions options);

  const std::string& label() const override { return options.label; }
  Status unminimize() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<bool> is_maximized() override;
  Result<bool> is_focused() override;
  Result<double> scale_factor() override;
  Result<Size> inner_size() override;
  Result<std::string> url() override;
  Status navigate(const std::string& url) override;
  Status set_zoom(double factor) override;
  Status set_title(const std::string& title) override;
  Status eval(const std::string& script) override;
  Status call_function(const std::string& function_body, const nlohmann::json& arguments) override;
  Status request_attention(AttentionKind kind) override;
  void on_event(WindowEventHandler handler) override;
  Status destroy() override;

  // Test controls -------------------------------------------------------------------------
  // Makes the named operation ("show", "eval", "url", ...) fail with this text.
  void fail(const std::string& operation, const std::string& text) { failures[operation] = text; }
  // Sends a close request to the handlers; destroys the window unless one prevented it.
  // Returns true when the window was destroyed.
  bool request_close();
  // Delivers an event to the handlers.
  void emit(WindowEvent& event);
  // Asks the window's navigation handler, as the engine would; true = the page would load. A
  // navigation the user started carries a user gesture too.
  bool submit_navigation(const std::string& url, bool user_initiated = true,
                         bool is_redirect = false);

  WindowOptions options;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool destroyed = false;
  double zoom = 1.0;
  double scale = 1.0;
  Size physical_size;
  std::string current_url;
  std::string title;
  std::vector<std::string> scripts;
  // The functions called in the page, with their arguments.
  std::vector<std::pair<std::string, nlohmann::json>> calls;
  std::vector<WindowEventHandler> handlers;
  std::map<std::string, std::string> failures;

 private:
  Status maybe_fail(const std::string& operation);
  FakeApp& app_;
};

class FakeDialogs : public Dialogs {
 public:
  std::optional<std::filesystem::path> pick_file_to_open(const FileDialogOptions&) override;
  std::optional<std::filesystem::path> pick_file_to_save(const FileDialogOptions&) override;
  void message(const std::string& title, const std::string& text) override;
  // Keeps the question until the test answers it with `answer_save`.
  void ask_file_to_save(const FileDialogOptions& options, PathAnswer answer) override;
  // Answers the oldest open save question (nullopt: cancelled); false when none is open.
  bool answer_save(std::optional<std::filesystem::path> chosen);

  // Answers given in order; an empty queue answers "cancelled".
  std::deque<std::optional<std::filesystem::path>> open_answers;
  std::deque<std::optional<std::filesystem::path>> save_answers;
  std::vector<FileDialogOptions> open_asked;
  std::vector<FileDialogOptions> save_asked;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<FileDialogOptions> save_questions;  // every ask_file_to_save, answered or not
  std::deque<PathAnswer> open_save_questions;
  std::mutex mutex;
};

// A download decision that keeps the answer for the test.
class RecordingDecision : public DownloadDecision {
 public:
  void save_to(const std::filesystem::path& destination) override;
  void cancel() override;
  std::optional<std::filesystem::path> saved_to;
  bool cancelled = false;
  int answers = 0;
};

class FakeOpener : public Opener {
 public:
  Status open_uri(const std::string& uri) override;
  std::vector<std::string> opened;
  std::optional<std::string> failure;  // when set, every open fails with this text
  std::mutex mutex;
};

class FakeNotifier : public Notifier {
 public:
  void notify(const std::string& id, const std::string& title, const std::string& body) override;
  void set_badge(std::optional<std::int64_t> count) override;
  struct Notification {
    std::string id;
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
  };
  std::vector<Notification> notifications;
  std::vector<std::optional<std::int64_t>> badges;
};

// Records in the application's log "default-app <MIME type>", in call order.
class FakeDefaultApps : public DefaultApps {
 public:
  explicit FakeDefaultApps(FakeApp& app) : app_(app) {}
  bool is_installed() override { return installed; }
  Status set_default_for_type(const std::string& mime_type) override;
  bool installed = true;  // false: every type is refused too
  // The types the desktop refuses.
  std::vector<std::string> refused;

 private:
  FakeApp& app_;
};

class FakeApp : public App {
 public:
  FakeApp();
  ~FakeApp() override;

  Result<WindowPtr> build_window(WindowOptions options) override;
  WindowPtr window(std::string_view label) override;
  std::vector<WindowPtr> windows() override;
  void exit(int code) override;
  void restart_on_exit(std::optional<std::filesystem::path> program) override;
  void run_on_main(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  // Queued like `spawn`, and counted in `threads_started`.
  void spawn_thread(std::function<void()> task) override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> work) override;
  void cancel_timer(TimerId id) override;
  Result<std::filesystem::path> config_dir() override;
  std::filesystem::path resource_dir() override { return resources; }
  Result<std::filesystem::path> user_folder(UserFolder kind) override;
  std::int64_t unix_time_now() override { return now; }
  std::vector<std::string> launch_args() override { return args; }
  std::vector<std::string> launch_deep_links() override { return launch_links; }
  void listen(const std::string& event, std::function<void(const std::string&)> handler) override;
  Dialogs& dialogs() override { return dialog_fake; }
  Opener& opener() override { return opener_fake; }
  Notifier& notifier() override { return notifier_fake; }
  DefaultApps& default_apps() override { return default_apps_fake; }

  // Test controls -------------------------------------------------------------------------
  // Runs queued main-thread work and tasks until none is left.
  void drain();
  // Moves the fake clock on and runs the timers that fall due (then drains).
  void advance(std::chrono::milliseconds by);
  // Sends an application event to its listeners.
  void emit_event(const std::string& event, const std::string& payload);
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  std::vector<std::string> labels();
  void record(std::string line);
  std::vector<std::string> take_log();

  std::vector<std::string> log;
  int threads_started = 0;
  std::optional<int> exit_code;
  // The program that an exit with code 0 would restart into.
  std::optional<std::filesystem::path> restart_program;
  std::optional<std::string> build_failure;  // the next builds fail with this text
  // Operations ("zoom", "eval", ...) that fail on every window built from now on, as
  // FakeWindow::fail would make them fail on a window that already exists.
  std::map<std::string, std::string> new_window_failures;
  std::optional<std::string> config_dir_failure;
  std::filesystem::path config;  // a fresh temporary folder, removed with the fake
  std::filesystem::path resources;
  std::filesystem::path downloads_folder;  // "config/Téléchargements", made with the fake
  std::filesystem::path documents_folder;  // "config/Documents", not made
  std::filesystem::path home_folder;       // "config/maison", made with the fake
  std::optional<std::string> user_folder_failure;
  std::int64_t now = 1'700'000'000;
  std::vector<std::string> args{"qora-vantrel"};
  std::vector<std::string> launch_links;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners;
  FakeDialogs dialog_fake;
  FakeOpener opener_fake;
  FakeNotifier notifier_fake;
  FakeDefaultApps default_apps_fake{*this};

 private:
  friend class FakeWindow;
  void forget(const std::string& label);

  std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::deque<std::function<void()>> queue_;
  struct Timer {
    TimerId id;
    std::int64_t due_ms;
    std::function<void()> work;
  };
  std::vector<Timer> timers_;
  std::int64_t clock_ms_ = 0;
  TimerId next_timer_ = 1;
};

// Records the start-up registrations in `log` in the order they are made.
class FakeBuilder : public AppBuilder {
 public:
  void single_instance(SecondInstanceHandler handler) override;
  void deep_link_plugin() override;
  void notification_plugin() override;
  void updater_plugin() override;
  void async_scheme(const std::string& scheme, SchemeHandler handler) override;
  void manage_any(std::type_index type, std::shared_ptr<void> state,
                  std::string_view name) override;
  void menu(MenuBuilder builder) override;
  void on_menu_event(MenuEventHandler handler) override;
  void command_handler(CommandHandler handler) override;
  void setup(SetupHook hook) override;
  Status build(AppContext context) override;
  int run(RunEventHandler on_run_event) override;

  std::vector<std::string> log;
  std::optional<std::string> build_failure;
  SecondInstanceHandler second_instance;
  std::map<std::string, SchemeHandler> schemes;
  MenuBuilder menu_builder;
  MenuEventHandler menu_event;
  CommandHandler commands;
  SetupHook setup_hook;
  RunEventHandler run_event;
  std::optional<AppContext> context;
  ManagedStates states;
};

// A scheme responder that keeps the response for the test.
class RecordingResponder : public SchemeResponder {
 public:
  void respond(SchemeResponse response) override;
  std::optional<SchemeResponse> response;
  int answers = 0;
  std::mutex mutex;
};

// The bytes an answer sends: its body, or the first `length` bytes of its opened file.
std::string body_bytes(const SchemeResponse& response);

// A request body of `size` bytes ('x'), made up as it is read, that counts what was read of it.
class CountingBody : public BodyReader {
 public:
  explicit CountingBody(std::uint64_t size) : size_(size) {}
  Result<std::size_t> read(char* into, std::size_t capacity) override;
  std::uint64_t bytes_read() const { return read_; }

 private:
  std::uint64_t size_;
  std::uint64_t read_ = 0;
};

// A command reply that keeps the answer for the test.
class RecordingReply : public CommandReply {
 public:
  void resolve(std::string json_text) override;
  void reject(std::string text) override;
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
  int answers = 0;
  std::mutex mutex;
};

}  // namespace qora::fake
