#pragma once
// Desktop notifications and the launcher badge, both over the session bus.
//
// Notifications go straight to org.freedesktop.Notifications rather than through GNotification:
// GLib's fallback backend prints a warning when no notification service runs (a normal state on
// many desktops and in CI), and it hands the body over as it is, while many servers read the
// body as markup. Here the body is escaped when the server says it reads markup, and a missing
// service is silent.
//
// The badge is the Unity LauncherEntry signal, the de-facto convention of Linux docks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

class GtkNotifier : public platform::Notifier {
 public:
  explicit GtkNotifier(std::shared_ptr<MainThread> main);

  // Once the application is registered (main thread): the bus it talks on, and who it is.
  void attach(GDBusConnection* bus, std::string identifier, std::string product_name);

  void notify(const std::string& title, const std::string& body) override;
  void set_badge(std::optional<std::int64_t> count) override;

 private:
  struct Pending;
  static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer pending);
  static void on_notified(GObject* bus, GAsyncResult* result, gpointer);

  void on_main(std::function<void()> work);

  std::shared_ptr<MainThread> main_;
  GDBusConnection* bus_ = nullptr;
  std::string identifier_;
  std::string product_name_;
};

}  // namespace qora::gtk
