#include "platform/gtk/gtk_notifier.hpp"

#include <cstring>

namespace qora::gtk {

namespace {
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// GNOME's own service; GLib prefers it when it runs, and it shows the body as plain text.
constexpr const char* kGtkNotifications = "org.gtk.Notifications";
}  // namespace

struct GtkNotifier::Pending {
  GApplication* application;
  GDBusConnection* bus;
  std::string title;
  std::string body;

  ~Pending() {
    g_object_unref(bus);
    g_object_unref(application);
  }
};

GtkNotifier::GtkNotifier(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

void GtkNotifier::attach(GApplication* application) { application_ = application; }

void GtkNotifier::on_main(std::function<void()> work) {
  // Bus answers arrive on the main loop, so the calls are made from there; once the
  // application has ended there is no bus to talk on.
  if (main_->closed()) return;
  if (main_->is_current()) {
    work();
  } else {
    main_->post(std::move(work));
  }
}

void GtkNotifier::notify(const std::string& title, const std::string& body) {
  on_main([this, title, body] {
    if (!application_) return;
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    if (!bus) return;
    auto* pending = new Pending{G_APPLICATION(g_object_ref(application_)),
                                G_DBUS_CONNECTION(g_object_ref(bus)), title, body};
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", kGtkNotifications), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_gtk_service_owner, pending);
  });
}

void GtkNotifier::on_gtk_service_owner(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gboolean owned = FALSE;
  if (GVariant* answer = g_dbus_connection_call_finish(pending->bus, result, nullptr)) {
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
  }
  if (owned) {
    send(*pending, pending->body);
    return;
  }
  // Asking the freedesktop service for its capabilities also starts it when the bus can.
  GDBusConnection* bus = pending->bus;
  g_dbus_connection_call(bus, kNotifications, kNotificationsPath, kNotifications,
                         "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, pending.release());
}

void GtkNotifier::on_capabilities(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GVariant* answer = g_dbus_connection_call_finish(pending->bus, result, nullptr);
  if (!answer) return;  // no notification service: nothing to say
  bool reads_markup = false;
  GVariantIter* capabilities = nullptr;
  const char* capability = nullptr;
  g_variant_get(answer, "(as)", &capabilities);
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::strcmp(capability, "body-markup") == 0) reads_markup = true;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(answer);

  if (!reads_markup) {
    send(*pending, pending->body);
    return;
  }
  char* escaped = g_markup_escape_text(pending->body.c_str(), -1);
  send(*pending, escaped);
  g_free(escaped);
}

void GtkNotifier::send(const Pending& pending, const std::string& body) {
  GNotification* notification = g_notification_new(pending.title.c_str());
  g_notification_set_body(notification, body.c_str());
  g_application_send_notification(pending.application, nullptr, notification);
  g_object_unref(notification);
}

void GtkNotifier::set_badge(std::optional<std::int64_t> count) {
  on_main([this, count] {
    // Every listener on the bus wakes up for the signal: the same badge is not sent again.
    if (count == shown_badge_) return;
    if (!application_) return;
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    const char* path = g_application_get_dbus_object_path(application_);
    if (!bus || !path) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    const std::string app_uri =
        std::string("application://") + g_application_get_application_id(application_) + ".desktop";
    if (g_dbus_connection_emit_signal(bus, nullptr, path, "com.canonical.Unity.LauncherEntry",
                                      "Update",
                                      g_variant_new("(sa{sv})", app_uri.c_str(), &properties),
                                      nullptr)) {
      shown_badge_ = count;
    }
  });
}

}  // namespace qora::gtk
