#pragma once
// The narrow surface through which the application logic reaches windows, web views, custom
// schemes, the command bridge and the desktop. The logic never sees a toolkit type: the one real
// backend lives in platform/gtk, and the tests use a recording fake.
//
// Threading: every call on App and Window may be made from any thread; the backend delivers it to
// the main loop (and waits when it needs a result). Handlers stored in options are called on the
// main thread, except scheme handlers and command handlers, which are called where the backend
// receives the request (the main thread) and may answer later from any thread. A scheme request's
// body is read by another thread than the main one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/managed_states.hpp"
#include "util/result.hpp"

namespace qora::platform {

class App;
class Window;
using WindowPtr = std::shared_ptr<Window>;

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Web view handlers

// A navigation that the web view is about to make, redirects included. `user_initiated` is true
// for a link click, a form submission or another user gesture; frames and scripted loads are not.
// `user_gesture` is narrower: the navigation comes from the user's own input (a click, a key
// press, an assistive technology's press), which a script clicking a link or a button has not.
struct NavigationRequest {
  std::string url;
  bool user_initiated = false;
  bool is_redirect = false;
  bool user_gesture = false;
};
// true lets the web view load the URL.
using NavigationHandler = std::function<bool(const NavigationRequest&)>;

// A page asked for a new window (window.open, target=_blank). The backend never lets the engine
// build one itself; the handler decides what happens instead.
struct NewWindowRequest {
  std::string url;
  bool user_initiated = false;
};
using NewWindowHandler = std::function<void(const NewWindowRequest&)>;

enum class PageLoad { Started, Finished };
using PageLoadHandler = std::function<void(const std::string& label, PageLoad)>;
using TitleHandler = std::function<void(const std::string& label, const std::string& title)>;

// The answer to a download that a page started. The engine keeps the download waiting, writing
// nothing, until it is answered once, from any thread: `save_to` lets it write to that file, in
// place of whatever is there, and to files of its own beside it; `cancel` drops it. A download
// left unanswered when the last reference goes is cancelled.
class DownloadDecision {
 public:
  virtual ~DownloadDecision() = default;
  virtual void save_to(const std::filesystem::path& destination) = 0;
  virtual void cancel() = 0;
};
using DownloadDecisionPtr = std::shared_ptr<DownloadDecision>;

// A page started a download. `id` tells the downloads of one run apart, even of one URL.
// `destination` is what the engine proposes: a bare file name, a path, or empty.
struct DownloadRequested {
  std::uint64_t id = 0;
  std::string url;
  std::string destination;
  DownloadDecisionPtr decision;
};
// A download that was allowed has ended; a cancelled one never reports. One that ends before it
// is answered reports once it is allowed, as failed; one still running when the application ends
// reports then, as failed. `success` is the engine's word, which holds also for an answer whose
// connection ended early: `received` and `declared` tell whether all of its body came.
struct DownloadFinished {
  std::uint64_t id = 0;
  std::string url;
  bool success = false;
  // The bytes of the body written, after any content coding was undone.
  std::uint64_t received = 0;
  // The body's length as the answer declared it, when it counts the bytes written: none for an
  // answer without a length (sent in chunks) or with a content coding (the length counts the
  // coded bytes).
  std::optional<std::uint64_t> declared;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
using DownloadHandler = std::function<void(const std::string& label, const DownloadEvent&)>;

// A page asked to print (window.print()). Refusing the request shows nothing and the page goes
// on; otherwise the print dialog shows, modal for the window, and once the user has answered it
// the handler hears whether the dialog was cancelled.
class PrintRequested {
 public:
  void refuse() { refused_ = true; }
  bool refused() const { return refused_; }

 private:
  bool refused_ = false;
};
struct PrintDialogClosed {
  bool cancelled = false;
};
using PrintEvent = std::variant<PrintRequested, PrintDialogClosed>;
using PrintHandler = std::function<void(const std::string& label, PrintEvent&)>;

// ---------------------------------------------------------------------------------------------
// Window events: a closed set. A close request is answered inside the event.

class CloseRequested {
 public:
  void prevent() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};
struct Destroyed {};
struct FocusChanged {
  bool focused = false;
};
using WindowEvent = std::variant<CloseRequested, Destroyed, FocusChanged>;
using WindowEventHandler = std::function<void(WindowEvent&)>;

struct WindowOptions {
  std::string label;
  std::string url;  // start URL, absolute
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool maximized = false;
  bool centered = false;
  bool visible = true;
  // Run at document start in the top-level document of every page, in this order.
  std::vector<std::string> init_scripts;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  PageLoadHandler on_page_load;
  TitleHandler on_title_changed;
  // Without one, downloads of the window's pages are cancelled.
  DownloadHandler on_download;
  // Without one, the print requests of the window's pages always show the print dialog.
  PrintHandler on_print;
};

// Critical: the window asks for the user until it is focused. Informational: a short sign.
enum class AttentionKind { Critical, Informational };

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<double> scale_factor() = 0;
  // In physical pixels.
  virtual Result<Size> inner_size() = 0;
  // The URL of the page last committed in the web view (not one that is still loading).
  virtual Result<std::string> url() = 0;
  virtual Status navigate(const std::string& url) = 0;
  virtual Status set_zoom(double factor) = 0;
  virtual Status set_title(const std::string& title) = 0;
  // Hands the script to the page; no result is awaited.
  virtual Status eval(const std::string& script) = 0;
  // Runs `function_body` in the page as the body of a function whose parameters are the keys of
  // `arguments` (JavaScript identifiers), each bound to its JSON value. The values never become
  // script text. No result is awaited.
  virtual Status call_function(const std::string& function_body,
                               const nlohmann::json& arguments) = 0;
  virtual Status request_attention(AttentionKind kind) = 0;
  virtual void on_event(WindowEventHandler handler) = 0;
  // Destroys the window without a close request.
  virtual Status destroy() = 0;
};

// ---------------------------------------------------------------------------------------------
// Custom schemes

using Headers = std::vector<std::pair<std::string, std::string>>;

// The body of a request, read piece by piece by the thread that serves it (never the main
// thread), so that nothing of a body is held by the application before it is wanted, and a body
// that is refused is never read at all.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Up to `capacity` bytes into `into`: how many were read, 0 at the end of the body, or the
  // reason the body cannot be read.
  virtual Result<std::size_t> read(char* into, std::size_t capacity) = 0;
};
using BodyReaderPtr = std::shared_ptr<BodyReader>;

// A body already in memory.
BodyReaderPtr body_from_bytes(std::string bytes);

// The whole body when it holds at most `limit` bytes; nothing when it is longer (reading stops
// one piece past the limit) or cannot be read. A request without a body gives "".
std::optional<std::string> read_whole_body(const BodyReaderPtr& body, std::uint64_t limit);

struct SchemeRequest {
  std::string method;
  std::string uri;
  Headers headers;
  // nullptr: the request has no body.
  BodyReaderPtr body;
  // Who asks: the label of the requesting web view and the URL committed in it.
  std::string webview_label;
  std::string webview_url;

  // Case-insensitive header lookup; the first match.
  std::optional<std::string> header(std::string_view name) const;
};

// An opened file whose first `length` bytes are an answer's body, sent as they are read from
// the descriptor rather than copied into memory first. The descriptor is closed with the last
// copy of the answer.
class OpenedFile {
 public:
  explicit OpenedFile(int fd) : fd_(fd) {}
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};
struct FileBody {
  std::shared_ptr<OpenedFile> file;
  std::uint64_t length = 0;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  Headers headers;
  std::string body;
  // When present, the body is this file's bytes and `body` is unused.
  std::optional<FileBody> file_body;
};

// Answers a scheme request once, from any thread. A request left unanswered when the last
// reference goes gets 500.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void respond(SchemeResponse response) = 0;
};
using SchemeResponderPtr = std::shared_ptr<SchemeResponder>;
using SchemeHandler = std::function<void(App&, SchemeRequest, SchemeResponderPtr)>;

// ---------------------------------------------------------------------------------------------
// Command bridge: pages call `window.__QORA__.invoke(cmd, args)` and get a promise.

struct CommandCall {
  // Bound when the bridge was connected to the web view, never taken from the message.
  std::string window_label;
  // The URL committed in that web view when the call arrived.
  std::string window_url;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};

// Answers a call once, from any thread: resolve with JSON text (the page receives the parsed
// value, key order kept) or reject with the user's French text. Unanswered calls are rejected.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string text) = 0;
};
using CommandReplyPtr = std::shared_ptr<CommandReply>;
using CommandHandler = std::function<void(App&, CommandCall, CommandReplyPtr)>;

// ---------------------------------------------------------------------------------------------
// Desktop services

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::filesystem::path> directory;
  std::optional<std::string> file_name;  // save dialogs
  std::vector<FileFilter> filters;
  // The window the dialog belongs to, when it still exists.
  std::optional<std::string> parent_label;
};

// pick_file_to_open, pick_file_to_save and message block the calling thread until the user
// answers; they must not be called on the main thread. nullopt: cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::filesystem::path> pick_file_to_open(const FileDialogOptions&) = 0;
  virtual std::optional<std::filesystem::path> pick_file_to_save(const FileDialogOptions&) = 0;
  virtual void message(const std::string& title, const std::string& text) = 0;

  // A save dialog that keeps the main loop running: callable from any thread, it shows the
  // dialog on the main thread, modal for the user, and calls `answer` there once (nullopt:
  // cancelled). Replacing an existing file is confirmed inside the dialog.
  using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;
  virtual void ask_file_to_save(const FileDialogOptions& options, PathAnswer answer) = 0;
};

// Hands a URL to the system's default application. Success means the opener accepted it.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_uri(const std::string& uri) = 0;
};

// The desktop's choice of application for a kind of file.
class DefaultApps {
 public:
  virtual ~DefaultApps() = default;
  // Whether this application is installed as a desktop application (its desktop entry is found):
  // without that it cannot be the default for anything.
  virtual bool is_installed() = 0;
  // Makes this application's installed desktop entry the default for the MIME type.
  virtual Status set_default_for_type(const std::string& mime_type) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a notification under `id`: a later one with the same id takes its place on the
  // desktop. Fails quietly when the desktop has no notification service.
  virtual void notify(const std::string& id, const std::string& title,
                      const std::string& body) = 0;
  virtual void set_badge(std::optional<std::int64_t> count) = 0;
};

// A standard item whose title, shortcut and action the backend supplies in the desktop's own
// form; it sends no menu event.
enum class PredefinedItem {
  None,
  About,
  Hide,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
  CloseWindow,
};

struct MenuItem {
  std::string id;  // empty for a submenu, a separator or a predefined item
  std::string label;
  std::string accelerator;  // "CmdOrCtrl+Shift+H" form; empty for none
  std::vector<MenuItem> children;
  bool separator = false;
  PredefinedItem predefined = PredefinedItem::None;
};
using Menu = std::vector<MenuItem>;

// ---------------------------------------------------------------------------------------------
// The running application

using TimerId = std::uint64_t;

// The user's own folders, as the desktop names them, and the home folder they usually lie in.
enum class UserFolder { Downloads, Documents, Home };

class App {
 public:
  virtual ~App() = default;

  virtual Result<WindowPtr> build_window(WindowOptions options) = 0;
  virtual WindowPtr window(std::string_view label) = 0;
  virtual std::vector<WindowPtr> windows() = 0;
  // Ends the event loop; the process exits with this code.
  virtual void exit(int code) = 0;
  // When the event loop later ends with code 0, the process replaces itself with `program`
  // (after giving up its single-instance name) instead of exiting. nullopt disarms it.
  virtual void restart_on_exit(std::optional<std::filesystem::path> program) = 0;

  virtual void run_on_main(std::function<void()> work) = 0;
  // A task of the async runtime (a worker thread).
  virtual void spawn(std::function<void()> task) = 0;
  // A task for a bounded set of threads kept apart from those of `spawn`: work that may wait a
  // long time (for the user in a dialog, for a large transfer) never holds up the tasks of
  // `spawn`. Several run at once; tasks are taken in the order given, so a task never waits for
  // one given after it to start; a burst waits in a queue rather than making a thread each.
  // Tasks not started when the application ends are dropped.
  virtual void spawn_thread(std::function<void()> task) { spawn(std::move(task)); }
  // Main-loop timer, fires once.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  virtual void cancel_timer(TimerId id) = 0;

  virtual Result<std::filesystem::path> config_dir() = 0;
  // The application's resource folder (holds "standalone" when the local mode ships).
  virtual std::filesystem::path resource_dir() = 0;
  // The desktop's folder of that kind, whether or not it exists. When the desktop names none:
  // the home folder for Downloads, "Documents" in the home folder for Documents. Home: the
  // user's home folder.
  virtual Result<std::filesystem::path> user_folder(UserFolder kind) = 0;
  virtual std::int64_t unix_time_now() = 0;

  // The process's own argument list, the program first.
  virtual std::vector<std::string> launch_args() = 0;
  // Deep links that launched the application (asked once it runs).
  virtual std::vector<std::string> launch_deep_links() = 0;
  // Listens to an application event such as "deep-link://new-url"; the payload is JSON text.
  virtual void listen(const std::string& event, std::function<void(const std::string&)> handler) = 0;

  virtual Dialogs& dialogs() = 0;
  virtual Opener& opener() = 0;
  virtual Notifier& notifier() = 0;
  virtual DefaultApps& default_apps() = 0;

  ManagedStates& states() { return states_; }
  template <typename T>
  std::shared_ptr<T> state() {
    return states_.get<T>();
  }

  // Whether the application is ending: it was asked to exit, or its event loop has stopped. A
  // task that may take long (a download) gives up at once, and changes nothing more.
  bool ending() const { return ending_.load(std::memory_order_acquire); }

 protected:
  void mark_ending() { ending_.store(true, std::memory_order_release); }

  ManagedStates states_;

 private:
  std::atomic<bool> ending_{false};
};

// ---------------------------------------------------------------------------------------------
// Start-up: what the application hands to the backend before the event loop runs.

// The compiled configuration as the backend needs it.
struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string version;
  std::vector<std::string> deep_link_schemes;
  std::string updater_public_key;
  // The launcher's own origin: scheme and host under which `launcher_asset` is served.
  std::string launcher_scheme;
  std::string launcher_host;
  // Answers a path of the launcher origin ("/index.html"), or nullopt for 404.
  std::function<std::optional<SchemeResponse>(std::string_view path)> launcher_asset;
  // 32 x 32 RGBA window icon, row after row: the stand-in when no icon theme holds `icon_name`.
  std::string_view window_icon_rgba;
  // The desktop's themed icon of the application, as the desktop entry's Icon= names it.
  std::string icon_name;
};

struct OpenedUrls {
  std::vector<std::string> urls;
};
struct ExitRequested {
  std::optional<int> code;
};
using RunEvent = std::variant<OpenedUrls, ExitRequested>;

using SecondInstanceHandler =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using MenuBuilder = std::function<Result<Menu>(App&)>;
using MenuEventHandler = std::function<void(App&, const std::string& id)>;
using SetupHook = std::function<Status(App&)>;

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual void single_instance(SecondInstanceHandler handler) = 0;
  virtual void deep_link_plugin() = 0;
  virtual void notification_plugin() = 0;
  virtual void updater_plugin() = 0;
  virtual void async_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  virtual void manage_any(std::type_index type, std::shared_ptr<void> state,
                          std::string_view name) = 0;
  virtual void menu(MenuBuilder builder) = 0;
  virtual void on_menu_event(MenuEventHandler handler) = 0;
  virtual void command_handler(CommandHandler handler) = 0;
  virtual void setup(SetupHook hook) = 0;
  // Builds the application; failure carries the backend's description.
  virtual Status build(AppContext context) = 0;
  // Runs the event loop until the application exits; returns the exit code.
  virtual int run(RunEventHandler on_run_event) = 0;

  template <typename T>
  void manage(std::shared_ptr<T> state, std::string_view name) {
    manage_any(std::type_index(typeid(T)), std::move(state), name);
  }
};

}  // namespace qora::platform
