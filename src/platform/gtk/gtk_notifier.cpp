/*
 * Sends each notification from the main loop as a chain of asynchronous bus calls, with one
 * heap-held Sending passed from each callback to the next. The first call asks whether the GTK
 * service has an owner. If it has, a GNotification goes out at once; otherwise the GetCapabilities
 * and Notify calls go to the freedesktop service. Every chain ends in sent, which clears the id's
 * sending flag and starts the latest text that waited under that id. The badge is a separate
 * signal, also emitted from the main loop.
 */
#include "platform/gtk/gtk_notifier.hpp"

#include <cstring>

namespace qora::gtk {

namespace {
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// GNOME's own service; GLib prefers it when it runs, and it shows the body as plain text.
constexpr const char* kGtkNotifications = "org.gtk.Notifications";
}  // namespace

// One notification on its way to the desktop.
struct GtkNotifier::Sending {
  std::shared_ptr<Desktop> desktop;
  GApplication* application;
  GDBusConnection* bus;
  std::string id;
  Text text;

  // These references are taken in send, so whichever callback drops the last unique_ptr releases
  // them, on failed calls too.
  ~Sending() {
    g_object_unref(bus);
    g_object_unref(application);
  }
};

GtkNotifier::GtkNotifier(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

void GtkNotifier::attach(GApplication* application) { desktop_->application = application; }

void GtkNotifier::on_main(std::function<void()> work) {
  // Bus answers arrive on the main loop, so the calls are made from there; once the
  // application has ended there is no bus to talk on.
  if (main_->closed()) return;
  // On the main thread the work runs at once, inside the caller; from any other thread it is
  // queued and the caller returns before anything is sent.
  if (main_->is_current()) {
    work();
  } else {
    main_->post(std::move(work));
  }
}

void GtkNotifier::notify(const std::string& id, const std::string& title, const std::string& body) {
  on_main([desktop = desktop_, id, text = Text{title, body}]() mutable {
    // operator[] creates the entry on an id's first use, and entries are never erased.
    Shown& shown = desktop->shown[id];
    // A notify that arrives while one of its id is in flight replaces any earlier waiting text:
    // for quick calls A, B, C, A is sent and then only C.
    if (shown.sending) {
      shown.waiting = std::move(text);
      return;
    }
    send(desktop, id, std::move(text));
  });
}

void GtkNotifier::send(const std::shared_ptr<Desktop>& desktop, const std::string& id, Text text) {
  // Before attach, or without a connection, the notification is dropped and sending stays false,
  // so a later one with this id is tried afresh.
  if (!desktop->application) return;
  GDBusConnection* bus = g_application_get_dbus_connection(desktop->application);
  if (!bus) return;
  // This is set before the first call goes out, so notifications that come while the answer is
  // pending go to waiting.
  desktop->shown[id].sending = true;
  auto* sending = new Sending{desktop, G_APPLICATION(g_object_ref(desktop->application)),
                              G_DBUS_CONNECTION(g_object_ref(bus)), id, std::move(text)};
  // NameHasOwner only asks and does not start the service, so a GTK service that is not running
  // counts as absent.
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "NameHasOwner",
                         g_variant_new("(s)", kGtkNotifications), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_gtk_service_owner, sending);
}

// The notification of this id has reached the desktop, or cannot: the latest one that waited
// goes next.
void GtkNotifier::sent(const std::shared_ptr<Desktop>& desktop, const std::string& id) {
  Shown& shown = desktop->shown[id];
  shown.sending = false;
  if (!shown.waiting) return;
  Text next = std::move(*shown.waiting);
  shown.waiting.reset();
  send(desktop, id, std::move(next));
}

void GtkNotifier::on_gtk_service_owner(GObject*, GAsyncResult* result, gpointer data) {
  // Taking ownership back means each return frees the Sending, unless it is released into the next
  // call.
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  gboolean owned = FALSE;
  // A failed call leaves owned FALSE and falls through to the freedesktop path.
  if (GVariant* answer = g_dbus_connection_call_finish(sending->bus, result, nullptr)) {
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
  }
  if (owned) {
    GNotification* notification = g_notification_new(sending->text.title.c_str());
    g_notification_set_body(notification, sending->text.body.c_str());
    g_application_send_notification(sending->application, sending->id.c_str(), notification);
    g_object_unref(notification);
    sent(sending->desktop, sending->id);
    return;
  }
  // Asking the freedesktop service for its capabilities also starts it when the bus can.
  GDBusConnection* bus = sending->bus;
  g_dbus_connection_call(bus, kNotifications, kNotificationsPath, kNotifications,
                         "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, sending.release());
}

void GtkNotifier::on_capabilities(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  GVariant* answer = g_dbus_connection_call_finish(sending->bus, result, nullptr);
  if (!answer) {  // no notification service: nothing to say
    // sent still starts any waiting text, and that text makes the whole round of calls again.
    sent(sending->desktop, sending->id);
    return;
  }
  bool reads_markup = false;
  GVariantIter* capabilities = nullptr;
  const char* capability = nullptr;
  g_variant_get(answer, "(as)", &capabilities);
  // "&s" borrows each string from the answer, which is why the answer is unreffed only after the
  // loop.
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::strcmp(capability, "body-markup") == 0) reads_markup = true;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(answer);

  if (!reads_markup) {
    const std::string body = sending->text.body;
    call_notify(std::move(sending), body);
    return;
  }
  // The escaping turns & < > into entities, so a body "a<b" is shown as written rather than read
  // as a tag.
  char* escaped = g_markup_escape_text(sending->text.body.c_str(), -1);
  const std::string body = escaped;
  g_free(escaped);
  call_notify(std::move(sending), body);
}

// The freedesktop call, with what GLib would send for a GNotification: the application's name,
// its desktop entry and the normal urgency.
void GtkNotifier::call_notify(std::unique_ptr<Sending> sending, const std::string& body) {
  // freedesktop_number is 0 for the first notification of an id, which asks the service for a new
  // one. Later notifications name the returned number, which replaces that one.
  const Shown& shown = sending->desktop->shown[sending->id];
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const char* entry = g_application_get_application_id(sending->application);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  const char* name = g_get_application_name();
  GVariant* arguments =
      g_variant_new("(susssasa{sv}i)", name ? name : "", shown.freedesktop_number, "",
                    sending->text.title.c_str(), body.c_str(), nullptr, &hints, -1);
  GDBusConnection* bus = sending->bus;
  g_dbus_connection_call(bus, kNotifications, kNotificationsPath, kNotifications, "Notify",
                         arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         on_notify_answer, sending.release());
}

void GtkNotifier::on_notify_answer(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  if (GVariant* answer = g_dbus_connection_call_finish(sending->bus, result, nullptr)) {
    // A failed Notify keeps the previous number for the next notification of this id.
    g_variant_get(answer, "(u)", &sending->desktop->shown[sending->id].freedesktop_number);
    g_variant_unref(answer);
  }
  // This runs whether Notify succeeded or not, so a failure never leaves the id marked as sending.
  sent(sending->desktop, sending->id);
}

void GtkNotifier::set_badge(std::optional<std::int64_t> count) {
  on_main([this, count] {
    // Every listener on the bus wakes up for the signal: the same badge is not sent again.
    if (count == shown_badge_) return;
    GApplication* application = desktop_->application;
    if (!application) return;
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    const char* path = g_application_get_dbus_object_path(application);
    // Nothing is recorded here, so a later call with the same count tries again.
    if (!bus || !path) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // A hidden badge still carries a count, 0, alongside count-visible false.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    const std::string app_uri =
        std::string("application://") + g_application_get_application_id(application) + ".desktop";
    // A null destination makes this a broadcast to every listener.
    if (g_dbus_connection_emit_signal(bus, nullptr, path, "com.canonical.Unity.LauncherEntry",
                                      "Update",
                                      g_variant_new("(sa{sv})", app_uri.c_str(), &properties),
                                      nullptr)) {
      // The badge is recorded only when the emit succeeded, so a failed signal is retried by the
      // next identical call.
      shown_badge_ = count;
    }
  });
}

}  // namespace qora::gtk
