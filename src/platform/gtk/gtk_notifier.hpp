#pragma once
// Desktop notifications and the launcher badge, both over the session bus.
//
// Notifications are GNotifications of the application. GLib hands them to the desktop's
// notification service, and prints a warning when none runs (a normal state on many desktops
// and in CI): so each one first asks whether a service is there (starting one that the bus can
// start) and is dropped without a word when none answers. GLib also hands the body over as it
// is, while many freedesktop servers read it as markup: the body, which may carry a page's text,
// is escaped when the server says it reads markup.
//
// The badge is the Unity LauncherEntry signal, the convention that Linux docks and panels follow:
// "com.canonical.Unity.LauncherEntry.Update" from the application's object path, for
// "application://<identifier>.desktop", with "count" (int64) and "count-visible". It is a
// broadcast, so it is sent only when the count or its visibility changes; no badge shows at first.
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

  // Once the application is registered (main thread).
  void attach(GApplication* application);

  void notify(const std::string& title, const std::string& body) override;
  void set_badge(std::optional<std::int64_t> count) override;

 private:
  struct Pending;
  static void on_gtk_service_owner(GObject* bus, GAsyncResult* result, gpointer pending);
  static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer pending);
  static void send(const Pending& pending, const std::string& body);

  void on_main(std::function<void()> work);

  std::shared_ptr<MainThread> main_;
  GApplication* application_ = nullptr;
  std::optional<std::int64_t> shown_badge_;  // the last badge sent (main thread)
};

}  // namespace qora::gtk
