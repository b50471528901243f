#!/usr/bin/python3
"""The desktop around the application, on the scenario's session bus: a notification server
(org.freedesktop.Notifications, plain-text bodies, a notification that names one shown before
taking its place) and a dock that listens to the launcher-entry signal
(com.canonical.Unity.LauncherEntry.Update). Prints one JSON line per thing it receives:
{"ready": true} once it serves, then {"notification": {...}} with the id it shows under, and
{"badge": {...}}.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVER_XML = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>"""


def say(value):
    print(json.dumps(value, ensure_ascii=False), flush=True)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("e2e", "qora", "1", "1.2")))
    elif method == "Notify":
        app_name, replaces, _icon, summary, body, _actions, hints, _timeout = parameters.unpack()
        # A notification that names one shown before takes its place, and keeps its id.
        if replaces not in on_call.shown:
            on_call.next_id += 1
            replaces = on_call.next_id
            on_call.shown.add(replaces)
        say({"notification": {"id": replaces, "app_name": app_name, "summary": summary,
                              "body": body, "desktop_entry": hints.get("desktop-entry", "")}})
        invocation.return_value(GLib.Variant("(u)", (replaces,)))
    else:
        invocation.return_value(None)


on_call.next_id = 0
on_call.shown = set()


def on_badge(connection, sender, path, interface, signal, parameters):
    app_uri, properties = parameters.unpack()
    say({"badge": {"path": path, "app_uri": app_uri, "count": properties.get("count"),
                   "visible": properties.get("count-visible")}})


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(SERVER_XML)
    bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)
    bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                         Gio.DBusSignalFlags.NONE, on_badge)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications",
                                   Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: say({"ready": True}), lambda *_: sys.exit(3))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
