#include "platform/gtk/gtk_notifier.hpp"

#include <cstring>

namespace qora::gtk {

namespace {
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
}  // namespace

struct GtkNotifier::Pending {
  GDBusConnection* bus;
  std::string app_name;
  std::string desktop_entry;
  std::string title;
  std::string body;
};

GtkNotifier::GtkNotifier(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

void GtkNotifier::attach(GDBusConnection* bus, std::string identifier, std::string product_name) {
  bus_ = bus;
  identifier_ = std::move(identifier);
  product_name_ = std::move(product_name);
}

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
    if (!bus_) return;
    auto* pending = new Pending{G_DBUS_CONNECTION(g_object_ref(bus_)), product_name_, identifier_,
                                title, body};
    g_dbus_connection_call(bus_, kNotifications, kNotificationsPath, kNotifications,
                           "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, pending);
  });
}

void GtkNotifier::on_capabilities(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GVariant* answer = g_dbus_connection_call_finish(pending->bus, result, nullptr);
  if (!answer) {  // no notification service: nothing to say
    g_object_unref(pending->bus);
    return;
  }
  bool reads_markup = false;
  GVariantIter* capabilities = nullptr;
  const char* capability = nullptr;
  g_variant_get(answer, "(as)", &capabilities);
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::strcmp(capability, "body-markup") == 0) reads_markup = true;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(answer);

  std::string body = pending->body;
  if (reads_markup) {
    char* escaped = g_markup_escape_text(body.c_str(), -1);
    body = escaped;
    g_free(escaped);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(pending->desktop_entry.c_str()));
  GVariantBuilder no_actions;
  g_variant_builder_init(&no_actions, G_VARIANT_TYPE("as"));
  g_dbus_connection_call(
      pending->bus, kNotifications, kNotificationsPath, kNotifications, "Notify",
      g_variant_new("(susssasa{sv}i)", pending->app_name.c_str(), 0u, "", pending->title.c_str(),
                    body.c_str(), &no_actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, nullptr);
  g_object_unref(pending->bus);
}

void GtkNotifier::on_notified(GObject* bus, GAsyncResult* result, gpointer) {
  if (GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
    g_variant_unref(answer);
  }
}

void GtkNotifier::set_badge(std::optional<std::int64_t> count) {
  on_main([this, count] {
    if (!bus_) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    const std::string app_uri = "application://" + identifier_ + ".desktop";
    g_dbus_connection_emit_signal(bus_, nullptr, "/", "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
  });
}

}  // namespace qora::gtk
