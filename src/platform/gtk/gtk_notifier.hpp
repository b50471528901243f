#pragma once
// Desktop notifications and the launcher badge, both over the session bus.
//
// Every notification has an id, and a new notification with the id of an earlier one takes its
// place on the desktop, however fast they come: one notification of each kind at most.
// GNOME's own service (org.gtk.Notifications) replaces by id itself, and gets GNotifications
// of the application. A freedesktop service (org.freedesktop.Notifications) replaces the
// notification whose number the Notify call names, a number it only gives in its answer: so the
// notifier makes that call itself, one at a time for each id, and a notification that comes while
// one of its id is on its way waits, only the latest one (a burst ends in the last state).
//
// A notification first asks whether a service is there (starting one that the bus can start)
// and is dropped without a word when none answers (a normal state on many desktops and in CI).
// The body, which may carry a page's text, is escaped when the freedesktop service says it reads
// markup.
//
// The badge is the Unity LauncherEntry signal, the convention that Linux docks and panels follow:
// "com.canonical.Unity.LauncherEntry.Update" from the application's object path, for
// "application://<identifier>.desktop", with "count" (int64) and "count-visible". It is a
// broadcast, so it is sent only when the count or its visibility changes; no badge shows at first.
#include <cstdint>
#include <map>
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

  void notify(const std::string& id, const std::string& title, const std::string& body) override;
  void set_badge(std::optional<std::int64_t> count) override;

 private:
  struct Text {
    std::string title;
    std::string body;
  };
  // What the desktop shows under one id, and what waits to take its place (main thread).
  struct Shown {
    bool sending = false;
    std::optional<Text> waiting;
    std::uint32_t freedesktop_number = 0;  // 0: none shown yet
  };
  // Shared with the bus calls under way, which may answer after the notifier has gone.
  struct Desktop {
    GApplication* application = nullptr;
    std::map<std::string, Shown> shown;
  };
  struct Sending;

  static void send(const std::shared_ptr<Desktop>& desktop, const std::string& id, Text text);
  static void sent(const std::shared_ptr<Desktop>& desktop, const std::string& id);
  static void on_gtk_service_owner(GObject* bus, GAsyncResult* result, gpointer sending);
  static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer sending);
  static void on_notify_answer(GObject* bus, GAsyncResult* result, gpointer sending);
  static void call_notify(std::unique_ptr<Sending> sending, const std::string& body);

  void on_main(std::function<void()> work);

  std::shared_ptr<MainThread> main_;
  std::shared_ptr<Desktop> desktop_ = std::make_shared<Desktop>();
  std::optional<std::int64_t> shown_badge_;  // the last badge sent (main thread)
};

}  // namespace qora::gtk
