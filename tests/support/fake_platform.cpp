#include "support/fake_platform.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

namespace qora::fake {

// ---------------------------------------------------------------------------------------------
// FakeWindow

FakeWindow::FakeWindow(FakeApp& app, WindowOptions opts) : options(std::move(opts)), app_(app) {
  // The observable fields start from the options, so queries report the construction values until
  // a call changes them.
  visible = options.visible;
  maximized = options.maximized;
  current_url = options.url;
  title = options.title;
  physical_size = options.inner_size;
}

Status FakeWindow::maybe_fail(const std::string& operation) {
  // A failure set for this operation wins over destruction. Once a window is destroyed, every
  // checked operation fails with "window destroyed".
  auto it = failures.find(operation);
  if (it != failures.end()) return error(it->second);
  if (destroyed) return error("window destroyed");
  return success();
}

Status FakeWindow::unminimize() {
  // The attempt is logged before the failure check, so the log shows failed calls too.
  app_.record("unminimize " + label());
  if (auto s = maybe_fail("unminimize"); !s) return s;
  minimized = false;
  return success();
}

Status FakeWindow::show() {
  app_.record("show " + label());
  if (auto s = maybe_fail("show"); !s) return s;
  visible = true;
  return success();
}

Status FakeWindow::hide() {
  app_.record("hide " + label());
  if (auto s = maybe_fail("hide"); !s) return s;
  visible = false;
  return success();
}

Status FakeWindow::set_focus() {
  app_.record("focus " + label());
  if (auto s = maybe_fail("focus"); !s) return s;
  focused = true;
  return success();
}

Result<bool> FakeWindow::is_visible() {
  // Queries are never logged; they only honour the failure map.
  if (auto s = maybe_fail("is_visible"); !s) return s.error();
  return visible;
}

Result<bool> FakeWindow::is_maximized() {
  if (auto s = maybe_fail("is_maximized"); !s) return s.error();
  return maximized;
}

Result<bool> FakeWindow::is_focused() {
  if (auto s = maybe_fail("is_focused"); !s) return s.error();
  return focused;
}

Result<double> FakeWindow::scale_factor() {
  if (auto s = maybe_fail("scale_factor"); !s) return s.error();
  return scale;
}

Result<Size> FakeWindow::inner_size() {
  if (auto s = maybe_fail("inner_size"); !s) return s.error();
  return physical_size;
}

Result<std::string> FakeWindow::url() {
  if (auto s = maybe_fail("url"); !s) return s.error();
  return current_url;
}

Status FakeWindow::navigate(const std::string& url) {
  app_.record("navigate " + label() + " " + url);
  if (auto s = maybe_fail("navigate"); !s) return s;
  current_url = url;
  return success();
}

Status FakeWindow::set_zoom(double factor) {
  std::string text = std::to_string(factor);
  // std::to_string prints six decimals. For 1.25, "1.250000" loses its trailing zeros to give
  // "1.25". For 2.0, "2.000000" becomes "2." and then "2".
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  app_.record("zoom " + label() + " " + text);
  if (auto s = maybe_fail("zoom"); !s) return s;
  zoom = factor;
  return success();
}

Status FakeWindow::set_title(const std::string& new_title) {
  app_.record("title " + label() + " " + new_title);
  if (auto s = maybe_fail("title"); !s) return s;
  title = new_title;
  return success();
}

Status FakeWindow::eval(const std::string& script) {
  app_.record("eval " + label() + " " + script);
  if (auto s = maybe_fail("eval"); !s) return s;
  scripts.push_back(script);
  return success();
}

// Logged as "call <label> <arguments>": the function body is long and fixed.
Status FakeWindow::call_function(const std::string& function_body, const nlohmann::json& arguments) {
  app_.record("call " + label() + " " + arguments.dump());
  if (auto s = maybe_fail("call"); !s) return s;
  calls.emplace_back(function_body, arguments);
  return success();
}

Status FakeWindow::request_attention(AttentionKind kind) {
  // The attention request is logged and can fail, but it changes no state.
  const char* what = kind == AttentionKind::Critical ? "critical" : "informational";
  app_.record("attention " + std::string(what) + " " + label());
  return maybe_fail("attention");
}

void FakeWindow::on_event(WindowEventHandler handler) { handlers.push_back(std::move(handler)); }

Status FakeWindow::destroy() {
  app_.record("destroy " + label());
  if (auto s = maybe_fail("destroy"); !s) return s;
  destroyed = true;
  // The window leaves the app's list before the Destroyed handlers run, so handlers already see it
  // gone.
  app_.forget(label());
  WindowEvent event = Destroyed{};
  emit(event);
  return success();
}

void FakeWindow::emit(WindowEvent& event) {
  // Handlers may add handlers or close windows: walk a copy.
  auto current = handlers;
  for (auto& handler : current) handler(event);
}

// A handler can prevent the close through CloseRequested; the window then stays and false is
// returned. Otherwise the window is destroyed as in destroy, but without a log line or failure
// check.
bool FakeWindow::request_close() {
  WindowEvent event = CloseRequested{};
  emit(event);
  if (std::get<CloseRequested>(event).prevented()) return false;
  destroyed = true;
  app_.forget(label());
  WindowEvent gone = Destroyed{};
  emit(gone);
  return true;
}

bool FakeWindow::submit_navigation(const std::string& url, bool user_initiated, bool is_redirect) {
  // Without a navigation handler, every navigation is allowed.
  if (!options.on_navigation) return true;
  // What the user starts comes with the engine's user gesture, as a real click does.
  return options.on_navigation(NavigationRequest{url, user_initiated, is_redirect, user_initiated});
}

// ---------------------------------------------------------------------------------------------
// Desktop services

std::optional<std::filesystem::path> FakeDialogs::pick_file_to_open(const FileDialogOptions& o) {
  std::lock_guard lock(mutex);
  // Each question is recorded even when no answer is queued. Answers are used oldest first, and an
  // empty queue answers nullopt.
  open_asked.push_back(o);
  if (open_answers.empty()) return std::nullopt;
  auto answer = open_answers.front();
  open_answers.pop_front();
  return answer;
}

std::optional<std::filesystem::path> FakeDialogs::pick_file_to_save(const FileDialogOptions& o) {
  std::lock_guard lock(mutex);
  save_asked.push_back(o);
  if (save_answers.empty()) return std::nullopt;
  auto answer = save_answers.front();
  save_answers.pop_front();
  return answer;
}

void FakeDialogs::message(const std::string& title, const std::string& text) {
  std::lock_guard lock(mutex);
  messages.emplace_back(title, text);
}

void FakeDialogs::ask_file_to_save(const FileDialogOptions& o, PathAnswer answer) {
  std::lock_guard lock(mutex);
  // The callback is kept until a test calls answer_save.
  save_questions.push_back(o);
  open_save_questions.push_back(std::move(answer));
}

// The oldest pending callback is taken under the lock but run after it is released, so it can ask
// the dialogs again. Returns false when nothing is pending.
bool FakeDialogs::answer_save(std::optional<std::filesystem::path> chosen) {
  PathAnswer answer;
  {
    std::lock_guard lock(mutex);
    if (open_save_questions.empty()) return false;
    answer = std::move(open_save_questions.front());
    open_save_questions.pop_front();
  }
  answer(std::move(chosen));
  return true;
}

void RecordingDecision::save_to(const std::filesystem::path& destination) {
  saved_to = destination;
  // Both cancel and save_to bump `answers`, so a decision answered twice shows a count of 2.
  ++answers;
}

void RecordingDecision::cancel() {
  cancelled = true;
  ++answers;
}

Status FakeOpener::open_uri(const std::string& uri) {
  std::lock_guard lock(mutex);
  // The URI is recorded even when a failure is configured.
  opened.push_back(uri);
  if (failure) return error(*failure);
  return success();
}

void FakeNotifier::notify(const std::string& id, const std::string& title,
                          const std::string& body) {
  notifications.push_back({id, title, body});
}

void FakeNotifier::set_badge(std::optional<std::int64_t> count) { badges.push_back(count); }

Status FakeDefaultApps::set_default_for_type(const std::string& mime_type) {
  // Logged first; a missing install is checked before the refused types.
  app_.record("default-app " + mime_type);
  if (!installed) return error("Application non install\u00e9e.");
  if (std::find(refused.begin(), refused.end(), mime_type) != refused.end()) {
    return error("Type refus\u00e9.");
  }
  return success();
}

// ---------------------------------------------------------------------------------------------
// FakeApp

FakeApp::FakeApp() {
  // mkdtemp replaces the XXXXXX in place. Every folder lives under `config`, so the destructor
  // removes them all. Only the downloads and home folders are created here.
  std::string pattern = (std::filesystem::temp_directory_path() / "qora-fake-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::cerr << "cannot make a temporary folder\n";
    std::abort();
  }
  config = pattern;
  resources = config / "resources";
  downloads_folder = config / "T\u00e9l\u00e9chargements";
  std::filesystem::create_directories(downloads_folder);
  documents_folder = config / "Documents";
  home_folder = config / "maison";
  std::filesystem::create_directories(home_folder);
}

FakeApp::~FakeApp() {
  std::error_code ignored;
  // Removal errors are ignored, so teardown never throws from here.
  std::filesystem::remove_all(config, ignored);
}

void FakeApp::record(std::string line) {
  std::lock_guard lock(mutex_);
  log.push_back(std::move(line));
}

std::vector<std::string> FakeApp::take_log() {
  std::lock_guard lock(mutex_);
  // The clear leaves the moved-from log in a known empty state.
  auto taken = std::move(log);
  log.clear();
  return taken;
}

Result<WindowPtr> FakeApp::build_window(WindowOptions options) {
  std::lock_guard lock(mutex_);
  record("build " + options.label + " " + options.url);
  // The build is logged even when a build failure is configured. A duplicate label aborts the test
  // run.
  if (build_failure) return error(*build_failure);
  if (window(options.label)) {
    std::cerr << "FakeApp: a window labelled " << options.label << " exists already\n";
    std::abort();
  }
  auto made = std::make_shared<FakeWindow>(*this, std::move(options));
  // Each new window starts with a copy of `new_window_failures`; later changes to that map do not
  // reach existing windows.
  made->failures = new_window_failures;
  windows_.push_back(made);
  return WindowPtr(made);
}

WindowPtr FakeApp::window(std::string_view label) { return fake_window(label); }

std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::vector<WindowPtr> FakeApp::windows() {
  std::lock_guard lock(mutex_);
  // Returns a copy of the pointers, so later builds or removals do not change it.
  return {windows_.begin(), windows_.end()};
}

std::vector<std::string> FakeApp::labels() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& w : windows_) out.push_back(w->label());
  return out;
}

void FakeApp::forget(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

void FakeApp::exit(int code) {
  record("exit " + std::to_string(code));
  mark_ending();
  // exit_code is written only while it still tests false, so a later exit does not replace it.
  if (!exit_code) exit_code = code;
}

void FakeApp::restart_on_exit(std::optional<std::filesystem::path> program) {
  record(program ? "restart on exit " + program->string() : "no restart on exit");
  restart_program = std::move(program);
}

// run_on_main, spawn and spawn_thread all add to the same queue, and nothing runs until drain.
// spawn_thread only adds to a counter besides.
void FakeApp::run_on_main(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

void FakeApp::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
}

void FakeApp::spawn_thread(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  ++threads_started;
  queue_.push_back(std::move(task));
}

TimerId FakeApp::start_timer(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  TimerId id = next_timer_++;
  // The due time is on the virtual clock: a 500 ms timer started at clock 200 is due at 700. Timer
  // ids only increase.
  timers_.push_back(Timer{id, clock_ms_ + delay.count(), std::move(work)});
  record("timer " + std::to_string(delay.count()) + "ms");
  return id;
}

void FakeApp::cancel_timer(TimerId id) {
  std::lock_guard lock(mutex_);
  // Cancelling an unknown or already fired id does nothing.
  std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
}

Result<std::filesystem::path> FakeApp::config_dir() {
  if (config_dir_failure) return error(*config_dir_failure);
  return config;
}

Result<std::filesystem::path> FakeApp::user_folder(UserFolder kind) {
  if (user_folder_failure) return error(*user_folder_failure);
  switch (kind) {
    case UserFolder::Documents:
      return documents_folder;
    case UserFolder::Home:
      return home_folder;
    case UserFolder::Downloads:
      break;
  }
  // Downloads, and any value outside the listed cases, fall through to the downloads folder.
  return downloads_folder;
}

void FakeApp::listen(const std::string& event, std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  record("listen " + event);
  listeners[event].push_back(std::move(handler));
}

void FakeApp::emit_event(const std::string& event, const std::string& payload) {
  std::vector<std::function<void(const std::string&)>> current;
  {
    std::lock_guard lock(mutex_);
    // Listeners are copied under the lock and called without it, so a handler can listen or emit
    // again. Looking up an unknown event adds an empty entry.
    current = listeners[event];
  }
  for (auto& handler : current) handler(payload);
}

// Runs until the queue is empty, including work queued by the work itself. Each item is popped
// under the lock and run without it.
void FakeApp::drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

// The target is fixed before any timer fires. Timers then run earliest first, with ties going to
// the first started. The clock is set to each timer's due time, so timers started by a callback
// count from that moment. For example, advance(100) from 0 with a 40 ms timer that starts a 50 ms
// one fires at 40, then at 90, and stops the clock at 100.
void FakeApp::advance(std::chrono::milliseconds by) {
  std::int64_t target;
  {
    std::lock_guard lock(mutex_);
    target = clock_ms_ + by.count();
  }
  for (;;) {
    Timer due;
    {
      std::lock_guard lock(mutex_);
      auto it = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due_ms < b.due_ms; });
      if (it == timers_.end() || it->due_ms > target) {
        clock_ms_ = target;
        break;
      }
      due = std::move(*it);
      timers_.erase(it);
      clock_ms_ = due.due_ms;
    }
    due.work();
    drain();
  }
  drain();
}

// ---------------------------------------------------------------------------------------------
// FakeBuilder

void FakeBuilder::single_instance(SecondInstanceHandler handler) {
  // The builder only logs each call and keeps the handlers, for tests to invoke themselves.
  log.push_back("plugin single-instance");
  second_instance = std::move(handler);
}
void FakeBuilder::deep_link_plugin() { log.push_back("plugin deep-link"); }
void FakeBuilder::notification_plugin() { log.push_back("plugin notification"); }
void FakeBuilder::updater_plugin() { log.push_back("plugin updater"); }
void FakeBuilder::async_scheme(const std::string& scheme, SchemeHandler handler) {
  log.push_back("scheme " + scheme);
  schemes[scheme] = std::move(handler);
}
void FakeBuilder::manage_any(std::type_index type, std::shared_ptr<void> state,
                             std::string_view name) {
  log.push_back("manage " + std::string(name));
  states.manage_any(type, std::move(state), name);
}
void FakeBuilder::menu(MenuBuilder builder) {
  log.push_back("menu");
  menu_builder = std::move(builder);
}
void FakeBuilder::on_menu_event(MenuEventHandler handler) {
  log.push_back("menu-event");
  menu_event = std::move(handler);
}
void FakeBuilder::command_handler(CommandHandler handler) {
  log.push_back("commands");
  commands = std::move(handler);
}
void FakeBuilder::setup(SetupHook hook) {
  log.push_back("setup");
  setup_hook = std::move(hook);
}
Status FakeBuilder::build(AppContext ctx) {
  log.push_back("build");
  // The context is kept even when the build is made to fail.
  context = std::move(ctx);
  if (build_failure) return error(*build_failure);
  return success();
}
int FakeBuilder::run(RunEventHandler on_run_event) {
  log.push_back("run");
  // Nothing runs; the run-event handler is only stored, and run returns 0.
  run_event = std::move(on_run_event);
  return 0;
}

// ---------------------------------------------------------------------------------------------

void RecordingResponder::respond(SchemeResponse r) {
  std::lock_guard lock(mutex);
  ++answers;
  response = std::move(r);
}

std::string body_bytes(const SchemeResponse& response) {
  // A file body is read with pread from the file's start up to `length`. An early end or read
  // error stops the loop and shortens the bytes to what was read.
  if (!response.file_body) return response.body;
  std::string bytes(static_cast<std::size_t>(response.file_body->length), '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::pread(response.file_body->file->fd(), bytes.data() + total,
                                bytes.size() - total, static_cast<off_t>(total));
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  bytes.resize(total);
  return bytes;
}

Result<std::size_t> CountingBody::read(char* into, std::size_t capacity) {
  // Yields 'x' bytes until size_ is reached, then 0. With size_ 10 and capacity 4, the reads give
  // 4, 4, 2, then 0.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - read_));
  std::fill(into, into + count, 'x');
  read_ += count;
  return count;
}

void RecordingReply::resolve(std::string json_text) {
  std::lock_guard lock(mutex);
  // Resolve and reject share one counter, so any second answer shows as 2.
  ++answers;
  resolved = std::move(json_text);
}

void RecordingReply::reject(std::string text) {
  std::lock_guard lock(mutex);
  ++answers;
  rejected = std::move(text);
}

}  // namespace qora::fake
