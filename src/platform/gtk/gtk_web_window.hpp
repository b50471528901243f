#pragma once
// One application window: a GtkWindow holding a WebKitWebView with its own content manager, so
// that every script message is known to come from this window. Operations may be called from
// any thread; they run on the main thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/crash_reloads.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

class GtkApp;

class GtkWebWindow : public platform::Window, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // On the main thread: builds the window, registers it with the application and starts loading
  // its start URL.
  static Result<std::shared_ptr<GtkWebWindow>> create(GtkApp& app, platform::WindowOptions options);

  GtkWebWindow(GtkApp& app, platform::WindowOptions options);
  ~GtkWebWindow() override;

  const std::string& label() const override { return options_.label; }
  Status unminimize() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<bool> is_maximized() override;
  Result<bool> is_focused() override;
  Result<double> scale_factor() override;
  Result<platform::Size> inner_size() override;
  Result<std::string> url() override;
  Status navigate(const std::string& url) override;
  Status set_zoom(double factor) override;
  Status set_title(const std::string& title) override;
  Status eval(const std::string& script) override;
  Status call_function(const std::string& function_body, const nlohmann::json& arguments) override;
  Status request_attention(platform::AttentionKind kind) override;
  void on_event(platform::WindowEventHandler handler) override;
  Status destroy() override;

  // Main thread only.
  WebKitWebView* view() const { return view_; }
  const std::string& committed_url() const { return committed_url_; }
  const platform::DownloadHandler& download_handler() const { return options_.on_download; }
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  // Destroys the window at the end of the application, without telling anyone.
  void tear_down();

 private:
  void build();
  void connect_signals();
  void disconnect_signals();
  void emit(platform::WindowEvent& event);
  void request_new_window(const std::string& url, bool user_initiated);
  void ask_for_user(platform::AttentionKind kind);
  void stop_asking_for_user();
  static gboolean on_short_attention_over(gpointer self);

  // Runs `work` on the main thread with the window's widgets, or fails when they are gone.
  template <typename R>
  Result<R> with_widgets(std::function<R(GtkWebWindow&)> work);
  Status with_widgets(std::function<void(GtkWebWindow&)> work);

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_notify_title(GObject*, GParamSpec*, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue*,
                                                        WebKitScriptMessageReply*, gpointer self);

  GtkApp& app_;
  std::shared_ptr<MainThread> main_;
  platform::WindowOptions options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::string committed_url_;
  // Given to the bridge script of every top-level page of this window, and to nothing else.
  std::string bridge_key_;
  CrashReloads crash_reloads_;
  // Critical attention lasts until the window is focused; an informational one ends by itself
  // after a moment, unless a critical one came meanwhile.
  bool critical_attention_ = false;
  guint short_attention_timer_ = 0;

  std::mutex handlers_mutex_;
  std::vector<platform::WindowEventHandler> handlers_;
};

}  // namespace qora::gtk
