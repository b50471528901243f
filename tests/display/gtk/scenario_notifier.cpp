// Notifications and the launcher badge over the session bus. The scenario plays the desktop's
// notification server itself, on the same bus: it says it reads markup, so the body arrives
// escaped, and a notification that names one it shows takes its place. Before it appears, a
// notification goes nowhere without a word (GLib would warn, and the test fails on any warning of
// the scenario's process). A burst of notifications of one id ends as one notification on the
// desktop, showing the last.
#include <algorithm>
#include <memory>
#include <set>

#include "scenario_support.hpp"

namespace qora::scenario {

namespace {

const char* const kServerXml = R"XML(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)XML";

constexpr int kBurst = 200;

struct Desktop {
  ojson notifications = ojson::array();
  guint32 last_id = 0;
  ojson badges = ojson::array();
  bool serving = false;
};

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    const char* capabilities[] = {"body", "body-markup", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    return;
  }
  const char *app_name, *icon, *summary, *body;
  guint32 replaces;
  GVariant* actions;
  GVariant* hints;
  gint32 timeout;
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body,
                &actions, &hints, &timeout);
  const char* entry = nullptr;
  g_variant_lookup(hints, "desktop-entry", "&s", &entry);
  const guint32 id = replaces != 0 && replaces <= desktop.last_id ? replaces : ++desktop.last_id;
  desktop.notifications.push_back({{"id", id},
                                   {"app_name", app_name},
                                   {"summary", summary},
                                   {"body", body},
                                   {"desktop_entry", entry ? entry : ""}});
  g_variant_unref(actions);
  g_variant_unref(hints);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

void on_badge(GDBusConnection*, const char*, const char* path, const char*, const char*,
              GVariant* parameters, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  const char* app_uri = nullptr;
  GVariant* properties = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &app_uri, &properties);
  gint64 count = -1;
  gboolean visible = FALSE;
  g_variant_lookup(properties, "count", "x", &count);
  g_variant_lookup(properties, "count-visible", "b", &visible);
  desktop.badges.push_back(
      {{"path", path}, {"app_uri", app_uri}, {"count", count}, {"visible", visible != 0}});
  g_variant_unref(properties);
}

bool names_contain(GDBusConnection* bus, const char* method, GVariant* arguments, const char* type) {
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", method, arguments,
                                                 G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, -1,
                                                 nullptr, nullptr);
  if (!answer) return false;
  bool found = false;
  if (g_variant_is_of_type(answer, G_VARIANT_TYPE("(b)"))) {
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    found = owned;
  } else {
    GVariantIter* names = nullptr;
    const char* name = nullptr;
    g_variant_get(answer, "(as)", &names);
    while (g_variant_iter_next(names, "&s", &name)) {
      if (g_strcmp0(name, "org.freedesktop.Notifications") == 0) found = true;
    }
    g_variant_iter_free(names);
  }
  g_variant_unref(answer);
  return found;
}

// A real notification server (running or started on demand) would take the place of ours.
bool notification_service_present(GDBusConnection* bus) {
  return names_contain(bus, "NameHasOwner", g_variant_new("(s)", "org.freedesktop.Notifications"), "(b)") ||
         names_contain(bus, "ListActivatableNames", nullptr, "(as)");
}

// Calls `then` once `count` calls of our own to the bus, each made when the one before it was
// answered, have been answered. The bus answers the calls of one connection in order, and GLib
// hands the answers over in order: every call made before ours on the same connection, and the
// call its answer then made, has had its answer first.
void after_round_trips(GDBusConnection* bus, int count, std::function<void()> then) {
  if (count == 0) {
    then();
    return;
  }
  auto* next = new std::function<void()>([bus, count, then = std::move(then)]() mutable {
    after_round_trips(bus, count - 1, std::move(then));
  });
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> go(static_cast<std::function<void()>*>(data));
        GVariant* id = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (id) g_variant_unref(id);
        (*go)();
      },
      next);
}

}  // namespace

int notifier_scenario(const std::string& identifier, const std::vector<std::string>&) {
  ojson result;
  Desktop desktop;
  auto builder = qora::gtk::make_app_builder();
  builder->setup([&](App& app) -> Status {
    start_watchdog(app, result);
    auto keeper = app.build_window(
        WindowOptions{.label = "garde", .url = launcher_url("/"), .title = "Garde", .visible = false});
    if (!keeper) return keeper.error();
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return error("pas de bus de session");
    if (notification_service_present(bus)) {
      report({{"skipped", "a notification service already runs on this bus"}});
      app.exit(0);
      return success();
    }
    // Nobody serves notifications yet.
    app.notifier().notify("appel", "Personne", "n’écoute");

    // The server comes once that notification has found nobody: its two calls on the
    // application's bus connection, which is this one, have been answered.
    after_round_trips(bus, 2, [&, bus] {
      static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                        &vtable, &desktop, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // Only this application's badge: other tests' applications share the bus.
      g_dbus_connection_signal_subscribe(bus, g_dbus_connection_get_unique_name(bus),
                                         "com.canonical.Unity.LauncherEntry", "Update",
                                         nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_badge,
                                         &desktop, nullptr);
      g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const char*, gpointer data) { static_cast<Desktop*>(data)->serving = true; },
          nullptr, &desktop, nullptr);
      when([&] { return desktop.serving; }, [&] {
        app.notifier().notify("appel", "Appel <b>entrant</b>", "Détail & <i>suite</i>");
        for (int i = 1; i <= kBurst; ++i) {
          app.notifier().notify("compte", "Compte", std::to_string(i));
        }
        // A page's title changes often while its count stays: only a change of the count or of
        // its visibility is broadcast. No badge is shown at first.
        for (const std::optional<std::int64_t> count :
             {std::optional<std::int64_t>{}, {3}, {3}, {3}, {}, {}, {3}, {7}}) {
          app.notifier().set_badge(count);
        }
      });
      when([&] {
        return !desktop.notifications.empty() && !desktop.badges.empty() &&
               desktop.badges.back()["count"] == 7 &&
               std::any_of(desktop.notifications.begin(), desktop.notifications.end(),
                           [](const ojson& n) { return n["body"] == std::to_string(kBurst); });
      }, [&] {
        ojson calls = ojson::array();
        std::set<guint32> burst_ids;
        for (const auto& notification : desktop.notifications) {
          if (notification["summary"] == "Compte") {
            burst_ids.insert(notification["id"].get<guint32>());
          } else {
            calls.push_back(notification);
          }
        }
        result["notifications"] = calls;
        result["burst_ids"] = burst_ids;
        result["badges"] = desktop.badges;
        report(result);
        app.exit(0);
      });
    });
    return success();
  });
  if (auto built = builder->build(test_context(identifier, {})); !built) return 2;
  return builder->run([](App&, const RunEvent&) {});
}

}  // namespace qora::scenario
