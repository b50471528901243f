#include "platform/gtk/gtk_web_window.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/gtk/acceleration_policy.hpp"
#include "platform/gtk/bridge_message.hpp"
#include "platform/gtk/command_bridge.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/injected_scripts.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/startup_timeline.hpp"
#include "platform/gtk/test_authority.hpp"

namespace qora::gtk {

namespace {

constexpr const char* kWindowGoneText = "La fenêtre n’existe plus.";
constexpr const char* kApplicationEndedText = "L’application se termine.";
// How long an informational request for attention stays on the window.
constexpr guint kShortAttentionMs = 1500;

void add_script(WebKitUserContentManager* content, const std::string& source,
                WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

bool user_initiated(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return true;
    default:
      return webkit_navigation_action_is_user_gesture(action);
  }
}

int logical_pixels(double size) { return std::max(1, static_cast<int>(std::lround(size))); }

}  // namespace

Result<std::shared_ptr<GtkWebWindow>> GtkWebWindow::create(GtkApp& app,
                                                           platform::WindowOptions options) {
  if (options.label.empty()) return error("Fenêtre sans nom.");
  if (options.url.empty()) return error("Adresse de page manquante.");
  auto window = std::make_shared<GtkWebWindow>(app, std::move(options));
  if (!app.registry().add(window)) {
    return error("Une fenêtre « " + window->label() + " » existe déjà.");
  }
  window->build();
  return window;
}

GtkWebWindow::GtkWebWindow(GtkApp& app, platform::WindowOptions options)
    : app_(app), main_(app.main_thread()), options_(std::move(options)) {}

// The widgets belong to GTK, which destroys them on the main thread (destroy() or tear_down());
// nothing is left for a destructor that may run on any thread.
GtkWebWindow::~GtkWebWindow() = default;

void GtkWebWindow::build() {
  mark_startup("window-built", label());
  content_ = webkit_user_content_manager_new();
  bridge_key_ = make_bridge_key();
  add_script(content_, command_bridge_script(bridge_key_), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  // Frames too: a frame's request can crash the application just as well.
  add_script(content_, app_.request_body_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const auto& script : options_.init_scripts) {
    add_script(content_, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_, kBridgeHandlerName, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                       app_.web_context_for(label()), "user-content-manager",
                                       content_, nullptr));
  g_object_unref(content_);  // the view keeps it
  // The machine's renderer does not change while the application runs: chosen once.
  static const auto acceleration = choose_acceleration(current_renderer_facts());
  if (acceleration) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     *acceleration);
  }
  trust_test_authority(view_);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  // Belonging to the application keeps it running while the window exists, shown or not.
  gtk_window_set_application(window, app_.application());
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, logical_pixels(options_.inner_size.width),
                              logical_pixels(options_.inner_size.height));
  if (options_.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = logical_pixels(options_.min_inner_size->width);
    hints.min_height = logical_pixels(options_.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (options_.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (options_.maximized) gtk_window_maximize(window);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Every window carries the application's one menu, the launcher included.
  if (app_.menu() && !app_.menu()->empty()) {
    GtkApp* application = &app_;
    const MenuTarget target{window, view_, app_.context().product_name, app_.context().version};
    GtkWidget* bar = build_menu_bar(*app_.menu(), target, [application](const std::string& id) {
      if (const auto& handler = application->registrations().menu_event) handler(*application, id);
    });
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_show_all(box);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  connect_signals();
  committed_url_ = options_.url;
  // The load starts the web process: before the window is mapped, so that both go on at once.
  webkit_web_view_load_uri(view_, options_.url.c_str());
  if (options_.visible) gtk_widget_show(window_);
}

void GtkWebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in_event), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out_event), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(on_notify_title), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  const std::string message_signal =
      std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  g_signal_connect(content_, message_signal.c_str(),
                   G_CALLBACK(on_script_message_with_reply_received), this);
}

void GtkWebWindow::disconnect_signals() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
}

void GtkWebWindow::tear_down() {
  if (!window_) return;
  stop_asking_for_user();
  disconnect_signals();
  GtkWidget* window = window_;
  window_ = nullptr;
  view_ = nullptr;
  content_ = nullptr;
  gtk_widget_destroy(window);
}

void GtkWebWindow::emit(platform::WindowEvent& event) {
  std::vector<platform::WindowEventHandler> handlers;
  {
    std::lock_guard lock(handlers_mutex_);
    handlers = handlers_;
  }
  for (const auto& handler : handlers) handler(event);
}

void GtkWebWindow::on_event(platform::WindowEventHandler handler) {
  std::lock_guard lock(handlers_mutex_);
  handlers_.push_back(std::move(handler));
}

void GtkWebWindow::request_new_window(const std::string& url, bool user) {
  if (url.empty() || !options_.on_new_window) return;
  options_.on_new_window(platform::NewWindowRequest{url, user});
}

// ---------------------------------------------------------------------------------------------
// Operations: each runs on the main thread while the widgets exist.

template <typename R>
Result<R> GtkWebWindow::with_widgets(std::function<R(GtkWebWindow&)> work) {
  auto self = shared_from_this();
  return main_->call<Result<R>>(
      [self, work = std::move(work)]() -> Result<R> {
        if (!self->window_) return error(kWindowGoneText);
        return work(*self);
      },
      error(kApplicationEndedText));
}

Status GtkWebWindow::with_widgets(std::function<void(GtkWebWindow&)> work) {
  auto self = shared_from_this();
  return main_->call<Status>(
      [self, work = std::move(work)]() -> Status {
        if (!self->window_) return error(kWindowGoneText);
        work(*self);
        return success();
      },
      error(kApplicationEndedText));
}

Status GtkWebWindow::unminimize() {
  return with_widgets([](GtkWebWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

Status GtkWebWindow::show() {
  return with_widgets([](GtkWebWindow& w) { gtk_widget_show(w.window_); });
}

Status GtkWebWindow::hide() {
  return with_widgets([](GtkWebWindow& w) { gtk_widget_hide(w.window_); });
}

Status GtkWebWindow::set_focus() {
  return with_widgets([](GtkWebWindow& w) {
    // A second launch that brings this window forward ends its launch feedback here.
    const std::string feedback = w.app_.take_launch_feedback_id();
    if (!feedback.empty()) gtk_window_set_startup_id(GTK_WINDOW(w.window_), feedback.c_str());
    gtk_window_present(GTK_WINDOW(w.window_));
    gtk_widget_grab_focus(GTK_WIDGET(w.view_));
  });
}

Result<bool> GtkWebWindow::is_visible() {
  return with_widgets<bool>(
      [](GtkWebWindow& w) -> bool { return gtk_widget_get_visible(w.window_); });
}

Result<bool> GtkWebWindow::is_maximized() {
  return with_widgets<bool>(
      [](GtkWebWindow& w) -> bool { return gtk_window_is_maximized(GTK_WINDOW(w.window_)); });
}

Result<bool> GtkWebWindow::is_focused() {
  return with_widgets<bool>(
      [](GtkWebWindow& w) -> bool { return gtk_window_is_active(GTK_WINDOW(w.window_)); });
}

Result<double> GtkWebWindow::scale_factor() {
  return with_widgets<double>(
      [](GtkWebWindow& w) -> double { return gtk_widget_get_scale_factor(w.window_); });
}

Result<platform::Size> GtkWebWindow::inner_size() {
  return with_widgets<platform::Size>([](GtkWebWindow& w) {
    int width = 0;
    int height = 0;
    // The size given to gtk_window_set_default_size, so that a stored size comes back the same.
    gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
    const double scale = gtk_widget_get_scale_factor(w.window_);
    return platform::Size{width * scale, height * scale};
  });
}

Result<std::string> GtkWebWindow::url() {
  return with_widgets<std::string>([](GtkWebWindow& w) { return w.committed_url_; });
}

Status GtkWebWindow::navigate(const std::string& url) {
  return with_widgets([url](GtkWebWindow& w) { webkit_web_view_load_uri(w.view_, url.c_str()); });
}

Status GtkWebWindow::set_zoom(double factor) {
  return with_widgets(
      [factor](GtkWebWindow& w) { webkit_web_view_set_zoom_level(w.view_, factor); });
}

Status GtkWebWindow::set_title(const std::string& title) {
  return with_widgets(
      [title](GtkWebWindow& w) { gtk_window_set_title(GTK_WINDOW(w.window_), title.c_str()); });
}

Status GtkWebWindow::eval(const std::string& script) {
  return with_widgets([script](GtkWebWindow& w) {
    webkit_web_view_evaluate_javascript(w.view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

namespace {

bool is_identifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

}  // namespace

// WebKit hands each argument to the function as a string holding its JSON text; the body first
// turns each back into its value, so the data never passes through script source.
Status GtkWebWindow::call_function(const std::string& function_body,
                                   const nlohmann::json& arguments) {
  if (!arguments.is_object()) return error("arguments must be an object");
  std::string body;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, value] : arguments.items()) {
    if (!is_identifier(name)) return error("invalid argument name: " + name);
    body += name + " = JSON.parse(" + name + ");\n";
    texts.emplace_back(name, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  body += function_body;
  return with_widgets([body = std::move(body), texts = std::move(texts)](GtkWebWindow& w) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, text] : texts) {
      g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(text.c_str()));
    }
    webkit_web_view_call_async_javascript_function(
        w.view_, body.data(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder),
        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Status GtkWebWindow::request_attention(platform::AttentionKind kind) {
  return with_widgets([kind](GtkWebWindow& w) { w.ask_for_user(kind); });
}

// The desktop's sign that a window wants the user is its urgency hint (a blinking task bar entry
// or dock icon).
void GtkWebWindow::ask_for_user(platform::AttentionKind kind) {
  if (kind == platform::AttentionKind::Critical) {
    critical_attention_ = true;
    if (short_attention_timer_) g_source_remove(short_attention_timer_);
    short_attention_timer_ = 0;
  } else if (critical_attention_) {
    return;  // already asking until the user comes
  } else {
    if (short_attention_timer_) g_source_remove(short_attention_timer_);
    short_attention_timer_ = g_timeout_add(kShortAttentionMs, on_short_attention_over, this);
  }
  gtk_window_set_urgency_hint(GTK_WINDOW(window_), TRUE);
}

void GtkWebWindow::stop_asking_for_user() {
  critical_attention_ = false;
  if (short_attention_timer_) g_source_remove(short_attention_timer_);
  short_attention_timer_ = 0;
  if (window_) gtk_window_set_urgency_hint(GTK_WINDOW(window_), FALSE);
}

// The timer is removed before the widgets go (stop_asking_for_user on destroy and tear-down), so
// the window is still there when it fires.
gboolean GtkWebWindow::on_short_attention_over(gpointer data) {
  auto& self = *static_cast<GtkWebWindow*>(data);
  self.short_attention_timer_ = 0;
  if (self.window_) gtk_window_set_urgency_hint(GTK_WINDOW(self.window_), FALSE);
  return G_SOURCE_REMOVE;
}

Status GtkWebWindow::destroy() {
  return with_widgets([](GtkWebWindow& w) { gtk_widget_destroy(w.window_); });
}

// ---------------------------------------------------------------------------------------------
// Signals. Each callback holds the window while the application's handlers run: a handler may
// destroy the window, which drops the registry's reference.

gboolean GtkWebWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  platform::WindowEvent event = platform::CloseRequested{};
  self->emit(event);
  return std::get<platform::CloseRequested>(event).prevented();
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  self->stop_asking_for_user();
  self->disconnect_signals();
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->content_ = nullptr;
  self->app_.registry().remove(self->label());
  platform::WindowEvent event = platform::Destroyed{};
  self->emit(event);
}

gboolean GtkWebWindow::on_focus_in_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  // The user has come: the request for attention is answered.
  self->stop_asking_for_user();
  platform::WindowEvent event = platform::FocusChanged{true};
  self->emit(event);
  return FALSE;
}

gboolean GtkWebWindow::on_focus_out_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  platform::WindowEvent event = platform::FocusChanged{false};
  self->emit(event);
  return FALSE;
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string url = request_uri(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Refused here, the engine does not go on to "create": the request is handed over once.
    webkit_policy_decision_ignore(decision);
    self->request_new_window(url, user_initiated(action));
    return TRUE;
  }
  const platform::NavigationRequest request{url, user_initiated(action),
                                            webkit_navigation_action_is_redirect(action) != 0,
                                            webkit_navigation_action_is_user_gesture(action) != 0};
  const auto& allow = self->options_.on_navigation;
  if (!url.empty() && (!allow || allow(request))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  self->request_new_window(request_uri(action), user_initiated(action));
  // A view made here would be related to this one and post its messages through this window's
  // content manager, under this window's name. The application builds its own window instead.
  return nullptr;
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  const auto& notify = self->options_.on_page_load;
  switch (load) {
    case WEBKIT_LOAD_STARTED:
      if (notify) notify(self->label(), platform::PageLoad::Started);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      mark_startup("page-committed", self->label());
      // The view's own "uri" switches as soon as a load starts; the committed one is the page.
      const char* uri = webkit_web_view_get_uri(view);
      self->committed_url_ = uri ? uri : "";
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      mark_startup("page-finished", self->label());
      if (notify) notify(self->label(), platform::PageLoad::Finished);
      break;
    default:
      break;
  }
}

gboolean GtkWebWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  mark_startup("window-mapped", static_cast<GtkWebWindow*>(data)->label());
  return FALSE;
}

void GtkWebWindow::on_notify_title(GObject* view, GParamSpec*, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  if (!self->options_.on_title_changed) return;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  self->options_.on_title_changed(self->label(), title ? title : "");
}

// The engine's own answer to a page's window.print() is its print dialog, each time it is asked:
// the handler may refuse the request first, and hears how the dialog was left.
gboolean GtkWebWindow::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  if (!self->options_.on_print) return FALSE;
  platform::PrintEvent asked = platform::PrintRequested{};
  self->options_.on_print(self->label(), asked);
  if (std::get<platform::PrintRequested>(asked).refused() || !self->window_) return TRUE;
  // The dialog runs in a loop of its own until the user answers, as the engine would run it.
  const WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(operation, GTK_WINDOW(self->window_));
  platform::PrintEvent closed =
      platform::PrintDialogClosed{response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL};
  self->options_.on_print(self->label(), closed);
  return TRUE;
}

// The page's process ended by itself (a crash in the engine: a redirect to a file of this
// machine is enough, or its accessibility cache read by a screen reader; or the memory limit):
// the view is empty and answers nothing, not even the menu's reload, which runs in the page.
// The window loads its last page again, in a new process.
void GtkWebWindow::on_web_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  const bool crashed = reason == WEBKIT_WEB_PROCESS_CRASHED;
  if (self->committed_url_.empty() || !self->crash_reloads_.allow(CrashReloads::Clock::now())) {
    g_warning("The web process of window \"%s\" %s; its page is not loaded again.",
              self->label().c_str(), crashed ? "crashed" : "exceeded its memory limit");
    return;
  }
  // The address is not written out: a platform page's may carry what only its user should see.
  g_warning("The web process of window \"%s\" %s; its page is loaded again.",
            self->label().c_str(), crashed ? "crashed" : "exceeded its memory limit");
  webkit_web_view_load_uri(view, self->committed_url_.c_str());
}

gboolean GtkWebWindow::on_script_message_with_reply_received(WebKitUserContentManager*,
                                                             JSCValue* message,
                                                             WebKitScriptMessageReply* reply,
                                                             gpointer data) {
  auto self = static_cast<GtkWebWindow*>(data)->shared_from_this();
  deliver_bridge_message(self->app_, self->app_.registrations().commands, self->main_,
                         BridgeCaller{self->label(), self->committed_url_}, self->bridge_key_,
                         message, reply);
  return TRUE;
}

}  // namespace qora::gtk
