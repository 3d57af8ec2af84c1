#!/usr/bin/env python3
"""End-to-end tests of tandrel-desktop's tray icon against the local fake service.

The test plays the status-area host: it owns org.kde.StatusNotifierWatcher on
a connection of its own, waits for the app's item to register, and calls the
item and its menu the way a panel does. Run each test through isolated.sh.
"""

import os
import subprocess
import sys
import threading
import unittest

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e  # noqa: E402
from app_e2e import close_request, visible_windows, wait_for  # noqa: E402

ITEM_PATH = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
WATCHER_XML = """<node><interface name='org.kde.StatusNotifierWatcher'>
  <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>
</interface></node>"""


class Watcher:
    """The host's side of the bus: records the items that register with it."""

    def __init__(self):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.items = []
        self.lock = threading.Lock()
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.registration = self.connection.register_object(
            "/StatusNotifierWatcher", node.interfaces[0], self._on_call, None, None)
        # Incoming calls are dispatched by a loop of the watcher's own.
        self.loop = GLib.MainLoop.new(None, False)
        self.thread = threading.Thread(target=self.loop.run, daemon=True)
        self.thread.start()
        (answer,) = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)))
        if answer != 1:
            raise RuntimeError("the test could not become the StatusNotifierWatcher")

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        (service,) = parameters.unpack()
        with self.lock:
            self.items.append(service)
        invocation.return_value(None)

    def registered(self):
        with self.lock:
            return list(self.items)

    def call(self, name, path, interface, method, parameters=None):
        reply = self.connection.call_sync(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
                                          10000, None)
        return reply.unpack() if reply is not None else None

    def stop(self):
        self.connection.unregister_object(self.registration)
        self.connection.close_sync(None)
        self.loop.quit()
        self.thread.join(5)


class TrayTest(app_e2e.AppFixture):
    def watcher(self):
        watcher = Watcher()
        self.cleanups.append(watcher.stop)
        return watcher

    def started_item(self, watcher, app):
        """Starts nothing: waits for the app's window and its item's registration."""
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        items = wait_for(watcher.registered)
        self.assertEqual(len(items), 1, f"the item did not register: {app.stderr_lines()}")
        return items[0]

    def hide_window(self):
        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "closing did not hide the window")

    def menu_ids(self, watcher, item):
        """Label (or "separator") of each menu entry, in order, with its id."""
        revision, (root_id, root_properties, children) = watcher.call(
            item, "/MenuBar", MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])))
        entries = []
        for child_id, properties, _ in children:
            entries.append((properties.get("label", properties.get("type")), child_id))
        return entries

    def menu_click(self, watcher, item, entry_id):
        watcher.call(item, "/MenuBar", MENU_INTERFACE, "Event",
                     GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("s", ""), 0)))

    def test_ActivateRevealsTheHiddenWindow(self):
        self.window_manager()
        watcher = self.watcher()
        service = self.service("--user-status", "401")
        app = self.app(base_url=service.url)
        item = self.started_item(watcher, app)

        properties = watcher.call(item, ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                                  GLib.Variant("(s)", (ITEM_INTERFACE,)))[0]
        self.assertEqual(properties["Id"], "com.tandrel.desktop")
        self.assertEqual(properties["Status"], "Active")
        self.assertFalse(properties["ItemIsMenu"])
        # The embedded 32 by 32 outlined bolt (ARGB): white, its dark outline, transparent.
        [(width, height, pixels)] = properties["IconPixmap"]
        self.assertEqual((width, height, len(pixels)), (32, 32, 32 * 32 * 4))
        self.assertEqual({bytes(pixels[i:i + 4]) for i in range(0, len(pixels), 4)},
                         {b"\x00\x00\x00\x00", b"\xff\xff\xff\xff", b"\xff\x1a\x1a\x1a"})
        # The symbolic icon, named in the folder beside the executable that holds it.
        self.assertEqual(properties["IconName"], "com.tandrel.desktop-symbolic")
        themes = os.path.join(os.path.dirname(os.path.realpath(app_e2e.DESKTOP)), "share", "icons")
        self.assertEqual(properties["IconThemePath"], themes)
        self.assertTrue(os.path.isfile(os.path.join(themes, "hicolor", "symbolic", "apps",
                                                    "com.tandrel.desktop-symbolic.svg")))

        self.hide_window()
        watcher.call(item, ITEM_PATH, ITEM_INTERFACE, "SecondaryActivate", GLib.Variant("(ii)", (5, 5)))
        self.assertEqual(visible_windows(), [], "SecondaryActivate revealed the window")
        watcher.call(item, ITEM_PATH, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (5, 5)))
        self.assertTrue(wait_for(visible_windows), "Activate did not reveal the window")
        self.assertTrue(app.running())

    def test_TheMenuOpensChecksAndQuits(self):
        self.window_manager()
        watcher = self.watcher()
        service = self.service("--user-status", "401")
        app = self.app(base_url=service.url)
        item = self.started_item(watcher, app)

        entries = self.menu_ids(watcher, item)
        self.assertEqual([label for label, _ in entries],
                         ["Open Tandrel", "Check for Updates...", "separator", "Quit Tandrel"])
        ids = dict(entries)

        self.hide_window()
        self.menu_click(watcher, item, ids["Open Tandrel"])
        self.assertTrue(wait_for(visible_windows), "\"Open Tandrel\" did not reveal the window")

        def tray_lines():
            return [line for line in app.stderr_lines() if line.startswith("[updater] tray:")]
        self.menu_click(watcher, item, ids["Check for Updates..."])
        self.assertTrue(wait_for(tray_lines), f"no tray update line: {app.stderr_lines()}")

        self.hide_window()
        self.menu_click(watcher, item, ids["Quit Tandrel"])
        self.assertEqual(app.wait(), 0)
        # The check reports once. Once the process has ended (which waits for its
        # running tasks), no second report can still appear.
        self.assertEqual(len(tray_lines()), 1, app.stderr_lines())


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
