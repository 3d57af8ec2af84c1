#!/usr/bin/env python3
"""End-to-end tests of the service's desktop notifications, the unread count
and the window's urgency hint.

Run each test through tests/support/in_service_namespace.sh: the service
domain resolves to 127.0.0.1, where the fake service answers HTTPS on port 443,
so the app runs on its default base URL and the service's pages are the ones
the page grants cover. Debian's python3-dbusmock plays the desktop's
notification server (its notification_daemon template) on the test's own
session bus; the test listens for the dock's launcher signals itself. The
service's page /test/notifications (tools/fake_service/notifications.js) uses
the Notification API as the test tells it.
"""

import json
import os
import subprocess
import sys
import threading
import unittest
import urllib.parse
import urllib.request

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_e2e import (APP_ID, WAYLAND, App, AppFixture, FakeService, close_request, main_loop_answers, visible_windows,  # noqa: E402
                     kill_processes, wait_for, web_processes)

DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
MOCK_INTERFACE = "org.freedesktop.DBus.Mock"
LAUNCHER_INTERFACE = "com.canonical.Unity.LauncherEntry"
APP_URI = f"application://{APP_ID}.desktop"
# The app's bounds on what one page shows (shell/src/core/notification_bounds.h).
PER_SECOND = 3
OPEN_PER_PAGE = 8
NO_URGENCY = "Wayland has no urgency hint: GTK 3 sets it on X11 windows only"
NO_CLICK = "Wayland lets no client (xdotool) click into another client's window"


def session_bus():
    """A connection of the test's own, with a loop that dispatches its signals."""
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


class NotificationServer:
    """python3-dbusmock's notification daemon: Notify answers with a new id
    (1, 2, ...) unless it replaces one; every call is recorded, and logged
    with the time it arrived to the millisecond."""

    def __init__(self, folder):
        self.log_path = os.path.join(folder, "notification-server.log")
        self.process = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                                         "--logfile", self.log_path],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = session_bus()
        if not wait_for(self.running, timeout=30):
            self.stop()
            raise RuntimeError("the notification server did not start")

    def running(self):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", GLib.Variant("(s)", (NOTIFICATIONS,)), None,
                                   Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]

    def calls(self, method):
        """The arguments of each call of `method`, in order, with its time (whole seconds since the epoch)."""
        (calls,) = self.bus.call_sync(NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK_INTERFACE, "GetCalls", None, None,
                                      Gio.DBusCallFlags.NONE, 10000, None).unpack()
        return [(at, list(arguments)) for at, name, arguments in calls if name == method]

    def notified(self):
        """Each Notify call as a record, with the id the server gave it."""
        found, next_id = [], 1
        for at, (app_name, replaces, icon, summary, body, actions, hints, timeout) in self.calls("Notify"):
            if replaces:
                given = replaces
            else:
                given, next_id = next_id, next_id + 1
            found.append({"at": at, "id": given, "app_name": app_name, "replaces": replaces, "icon": icon,
                          "summary": summary, "body": body, "actions": actions, "hints": hints})
        return found

    def notify_times(self):
        """When each Notify call arrived, in seconds since the epoch (to the millisecond), in order."""
        times = []
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                for line in log:
                    # A line still being written is read next time.
                    if not line.endswith("\n"):
                        break
                    at, _, rest = line.partition(" ")
                    if rest.startswith("Notify "):
                        times.append(float(at))
        except FileNotFoundError:
            pass
        return times

    def closed(self):
        return [arguments[0] for _, arguments in self.calls("CloseNotification")]

    def invoke(self, notification_id, action="default"):
        """What the server sends when the user clicks the notification (or one of its buttons)."""
        self.bus.call_sync(NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK_INTERFACE, "EmitSignal",
                           GLib.Variant("(sssav)", (NOTIFICATIONS, "ActionInvoked", "us",
                                                    [GLib.Variant("u", notification_id), GLib.Variant("s", action)])),
                           None, Gio.DBusCallFlags.NONE, 10000, None)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.bus.close_sync(None)


GTK_NOTIFICATIONS_XML = """<node><interface name='org.gtk.Notifications'>
  <method name='AddNotification'>
    <arg type='s' name='app_id' direction='in'/><arg type='s' name='id' direction='in'/>
    <arg type='a{sv}' name='notification' direction='in'/>
  </method>
  <method name='RemoveNotification'>
    <arg type='s' name='app_id' direction='in'/><arg type='s' name='id' direction='in'/>
  </method>
</interface></node>"""


class GnomeNotificationServer:
    """GNOME Shell's own notification server, org.gtk.Notifications, as the
    test plays it: it records what applications add and remove, and clicks
    the way GNOME does, by activating the application's action over the bus
    with an activation token in the platform data."""

    def __init__(self):
        self.bus = session_bus()
        self.added = []
        self.removed = []
        self.lock = threading.Lock()
        node = Gio.DBusNodeInfo.new_for_xml(GTK_NOTIFICATIONS_XML)
        self.registration = self.bus.register_object("/org/gtk/Notifications", node.interfaces[0], self._on_call,
                                                     None, None)
        self.loop = GLib.MainLoop.new(None, False)
        self.thread = threading.Thread(target=self.loop.run, daemon=True)
        self.thread.start()
        (answer,) = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "RequestName", GLib.Variant("(su)", ("org.gtk.Notifications", 4)), None,
                                       Gio.DBusCallFlags.NONE, 10000, None).unpack()
        if answer != 1:
            raise RuntimeError("the test could not own org.gtk.Notifications")

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        with self.lock:
            if method == "AddNotification":
                app_id, key, notification = parameters.unpack()
                # The action's target keeps its type for the click.
                notification["default-action-target"] = parameters.get_child_value(2).lookup_value(
                    "default-action-target", None)
                self.added.append((app_id, key, notification))
            else:
                self.removed.append(tuple(parameters.unpack()))
        invocation.return_value(None)

    def notifications(self):
        with self.lock:
            return list(self.added)

    def click(self, app_id, notification, token):
        """GNOME's click: the notification's default action, activated with the token."""
        action = notification["default-action"]
        target = notification.get("default-action-target")
        self.bus.call_sync(app_id, "/" + app_id.replace(".", "/"), "org.freedesktop.Application", "ActivateAction",
                           GLib.Variant("(sava{sv})", (action[len("app."):], [target] if target is not None else [],
                                                       {"activation-token": GLib.Variant("s", token)})),
                           None, Gio.DBusCallFlags.NONE, 10000, None)

    def stop(self):
        self.bus.unregister_object(self.registration)
        self.loop.quit()
        self.thread.join(5)
        self.bus.close_sync(None)


class LauncherEntries:
    """What a dock hears: every com.canonical.Unity.LauncherEntry Update signal."""

    def __init__(self):
        self.bus = session_bus()
        self.updates = []
        self.lock = threading.Lock()
        self.subscription = self.bus.signal_subscribe(None, LAUNCHER_INTERFACE, "Update", None, None,
                                                      Gio.DBusSignalFlags.NONE, self._on_update)
        self.loop = GLib.MainLoop.new(None, False)
        self.thread = threading.Thread(target=self.loop.run, daemon=True)
        self.thread.start()

    def _on_update(self, connection, sender, path, interface, name, parameters):
        app_uri, properties = parameters.unpack()
        with self.lock:
            self.updates.append((app_uri, properties))

    def received(self):
        with self.lock:
            return list(self.updates)

    def last(self):
        updates = self.received()
        return updates[-1] if updates else None

    def stop(self):
        self.bus.signal_unsubscribe(self.subscription)
        self.loop.quit()
        self.thread.join(5)
        self.bus.close_sync(None)


def post_command(origin, command):
    """Hands the notification page its next command, through the fake service at `origin`."""
    request = urllib.request.Request(origin + "/test/command", data=json.dumps(command).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        if answer.status != 204:
            raise RuntimeError(f"the fake service answered {answer.status} to a command")


def x11_window(title="Tandrel"):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def click_page(window):
    """A real click in the middle of the window's page (the user's gesture)."""
    subprocess.run(["xdotool", "mousemove", "--window", window, "400", "400", "click", "1"], check=True, timeout=30)


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def urgent(window):
    """Whether the X window's WM_HINTS carry the urgency flag (bit 8)."""
    text = subprocess.run(["xprop", "-id", window, "-notype", "-f", "WM_HINTS", "32c", " $0", "WM_HINTS"],
                          capture_output=True, text=True).stdout
    _, _, flags = text.partition(" ")
    return flags.strip().isdigit() and int(flags) & 256 != 0


class NotificationsTest(AppFixture):
    maxDiff = None

    # -- fixtures ---------------------------------------------------------------

    def notification_server(self):
        server = NotificationServer(self.folder)
        self.cleanups.append(server.stop)
        return server

    def launcher_entries(self):
        entries = LauncherEntries()
        self.cleanups.append(entries.stop)
        return entries

    def service_app(self, dashboard_redirect="/test/notifications"):
        """The fake service as the service domain over HTTPS, and the app on its
        default base URL, its start page sent on to the notification page."""
        self.service_process = self.service(
            "--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"], "--tls-key", os.environ["TANDREL_TEST_KEY"],
            "--user-status", "200", "--dashboard-redirect", dashboard_redirect)
        self.command_origin = f"https://{DOMAIN}"
        app = self.app()
        self.assertTrue(wait_for(self.page_state), f"the notification page did not load: {app.no_window_report()}")
        return app

    def command(self, **command):
        post_command(self.command_origin, command)

    def fields(self, path):
        found = []
        for request in self.service_process.requests_for_prefix(path + "?"):
            query = urllib.parse.parse_qs(request["path"].split("?", 1)[1], keep_blank_values=True)
            found.append({key: values[0] for key, values in query.items()})
        return found

    def page_state(self):
        """What the page saw of its permission when it loaded."""
        states = self.fields("/test/notification-state")
        return states[0] if states else None

    def events(self, event=None):
        """(notification number, event) the page reported, in order."""
        return [(int(f["n"]), f["event"]) for f in self.fields("/test/notification-event")
                if event is None or f["event"] == event]

    def show(self, *items, pace=0):
        self.command(**{"do": "show", "list": [dict(item) for item in items], "pace": pace})

    # -- a notification arrives ---------------------------------------------------

    def test_ANotificationArrivesAsPlainText(self):
        """Each of the page's notifications reaches Notify once, as plain text
        for a server that reads markup: the body's markup escaped, control
        characters gone, long texts cut; with the app's name, icon and desktop
        entry, and a default action for the click."""
        server = self.notification_server()
        app = self.service_app()
        self.assertEqual(self.page_state(), {"permission": "granted", "query": "granted"})

        long_title = "T" * 300
        cases = [
            # (title, body) from the page -> (summary, body) at the server
            (("New message", "Hello from Ana"), ("New message", "Hello from Ana")),
            (("<b>Bold</b> & co", "<a href='https://evil.example'>click</a> & <img src=x>"),
             ("<b>Bold</b> & co", "&lt;a href='https://evil.example'&gt;click&lt;/a&gt; &amp; &lt;img src=x&gt;")),
            (("Line\nbreak\ttab", "first\r\nsecond\x1b[31mred\x07\x7f\u0085\u009b"),
             ("Line break tab", "first\nsecond[31mred")),
            ((long_title, "B" * 5000), ("T" * 119 + "\u2026", "B" * 999 + "\u2026")),
            (("  ", "&amp; stays &amp;amp;"), ("", "&amp;amp; stays &amp;amp;amp;")),
            (("Grüße 🎉", "مرحبا <3"), ("Grüße 🎉", "مرحبا &lt;3")),
        ]
        # Paced well below the app's bound of a few a second.
        self.show(*({"title": title, "body": body} for (title, body), _ in cases), pace=500)
        self.assertTrue(wait_for(lambda: len(self.events("show")) == len(cases)),
                        f"shown: {self.events()}; server: {server.notified()}; app: {app.stderr_lines()}")
        self.assertTrue(wait_for(lambda: len(server.notified()) == len(cases)), app.stderr_lines())
        notified = server.notified()
        self.assertEqual([(n["summary"], n["body"]) for n in notified], [expected for _, expected in cases])
        for n in notified:
            self.assertEqual(n["app_name"], "Tandrel")
            self.assertEqual(n["replaces"], 0)
            self.assertEqual(n["hints"].get("desktop-entry"), APP_ID)
            self.assertEqual(n["hints"].get("image-path"), APP_ID)
            self.assertEqual(n["actions"][:2], ["default", ""])
        self.assertEqual(server.closed(), [])
        self.assertEqual([line for line in app.stderr_lines() if "notification" in line], [])

    def test_ATagReplacesTheEarlierOneAndCloseWithdraws(self):
        """A notification with the tag of an open one replaces it in place; the
        page's close() withdraws it; one without a tag stays."""
        server = self.notification_server()
        app = self.service_app()
        self.show({"title": "Chat", "body": "1 new message", "tag": "chat"})
        self.assertTrue(wait_for(lambda: len(server.notified()) == 1), app.stderr_lines())
        self.show({"title": "Chat", "body": "2 new messages", "tag": "chat"}, {"title": "Other", "body": "untagged"},
                  pace=500)
        self.assertTrue(wait_for(lambda: len(server.notified()) == 3), app.stderr_lines())
        first, second, other = server.notified()
        self.assertEqual((second["replaces"], second["id"], second["body"]), (first["id"], first["id"], "2 new messages"))
        self.assertEqual((other["replaces"], other["summary"]), (0, "Other"))
        self.assertEqual(server.closed(), [])

        # The page closes the tagged one (its second incarnation, number 1).
        self.command(**{"do": "close", "n": 1})
        self.assertTrue(wait_for(lambda: server.closed() == [first["id"]]), server.closed())
        self.assertTrue(app.running())

    def test_GnomesServerGetsPlainTextAndItsClickBringsTheWindowBack(self):
        """Where GNOME Shell runs, GIO sends to org.gtk.Notifications, which
        shows the body as plain text: it gets the page's text as it is. A click
        there comes as the application's action with an activation token: the
        hidden window comes back and the page hears of the click."""
        self.window_manager()
        gnome = GnomeNotificationServer()
        self.cleanups.append(gnome.stop)
        app = self.service_app()
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.show({"title": "Ana <Lima>", "body": "a & b <i>c</i>\x07"})
        self.assertTrue(wait_for(gnome.notifications), app.stderr_lines())
        [(app_id, _, notification)] = gnome.notifications()
        self.assertEqual(app_id, APP_ID)
        self.assertEqual((notification["title"], notification["body"]), ("Ana <Lima>", "a & b <i>c</i>"))

        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "closing did not hide the window")
        gnome.click(app_id, notification, "a-token-from-the-shell")
        self.assertTrue(wait_for(visible_windows), "the click did not bring the window back")
        self.assertTrue(wait_for(lambda: (0, "click") in self.events()), self.events())
        self.assertTrue(app.running())

    # -- who may show them ----------------------------------------------------------

    def test_PagesTheGrantDoesNotCoverAreDenied(self):
        """Pages the navigation guard admits but the service's grant does not
        cover: the base URL on another host, and the service domain over plain
        HTTP. Asking for the permission is denied, and nothing reaches the
        server. On the other host the permission query agrees with the page's
        permission throughout; plain HTTP is not a secure context, where WebKit
        itself says "denied" to the page and "prompt" to the query, and does not
        ask the app."""
        server = self.notification_server()
        undecided = {"permission": "default", "query": "prompt"}
        insecure = {"permission": "denied", "query": "prompt"}
        cases = [("a base URL on another host", "127.0.0.1", undecided, {"permission": "denied", "query": "denied"}),
                 ("the service domain over plain HTTP", DOMAIN, insecure, insecure)]
        for number, (name, host, before, after_click) in enumerate(cases):
            with self.subTest(name):
                folder = os.path.join(self.folder, str(number))
                os.makedirs(folder)
                self.service_process = FakeService(folder, "--user-status", "200", "--dashboard-redirect",
                                                   "/test/notifications")
                self.cleanups.append(self.service_process.stop)
                base_url = f"http://{host}:{self.service_process.port}"
                self.command_origin = f"http://127.0.0.1:{self.service_process.port}"
                app = App(folder, base_url=base_url)
                self.cleanups.append(app.stop)
                self.assertTrue(wait_for(self.page_state), app.no_window_report())
                states = lambda: self.fields("/test/notification-state")  # noqa: E731
                self.assertEqual(self.page_state(), before, app.stderr_lines())
                # Asked without a click, WebKit denies it on its own.
                self.command(**{"do": "request"})
                self.assertTrue(wait_for(lambda: len(states()) == 2), states())
                self.assertEqual(states()[1], {"requested": "denied", **before})
                self.show({"title": "Sneaky", "body": "should not show"})
                self.assertTrue(wait_for(lambda: self.events("error")), self.events())
                if not WAYLAND:
                    # Asked during a click, the request reaches the app, which denies it.
                    click_page(wait_for(x11_window))
                    self.assertTrue(wait_for(lambda: len(states()) == 3), states())
                    self.assertEqual(states()[2], {"requested": "denied", **after_click})
                    denials = [line for line in app.stderr_lines() if line.startswith("[shell] denied")]
                    self.assertEqual(denials, [f"[shell] denied notifications permission to {base_url}/test/notifications"]
                                     if before == undecided else [])
                self.assertEqual(server.notified(), [])
                self.assertTrue(app.running())
                app.stop()
                self.service_process.stop()

    def test_AFrameOfTheServiceCannotNotifyOverAnotherPage(self):
        """The service's page in a frame of a page the grant does not cover (the
        base URL on another host): its origin may show notifications, but not
        over that page."""
        server = self.notification_server()
        self.service_process = self.service(
            "--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"], "--tls-key", os.environ["TANDREL_TEST_KEY"])
        self.command_origin = f"https://{DOMAIN}"
        os.makedirs(os.path.join(self.folder, "framing"))
        framing = FakeService(os.path.join(self.folder, "framing"), "--user-status", "200", "--dashboard-redirect",
                              f"/test/framing?src=https://{DOMAIN}/test/notifications")
        self.cleanups.append(framing.stop)
        base_url = f"http://127.0.0.1:{framing.port}"
        app = self.app(base_url=base_url)
        self.assertTrue(wait_for(self.page_state), app.no_window_report())
        self.show({"title": "From a frame", "body": "over another page"})
        denial = f"[shell] denied notifications permission to {base_url}/test/framing"
        self.assertTrue(wait_for(lambda: denial in app.stderr_lines() or server.notified()),
                        (app.stderr_lines(), self.events()))
        self.assertEqual(server.notified(), [])
        # The page hears that it closed.
        self.assertTrue(wait_for(lambda: self.events("close")), self.events())

    def test_ACoveredSubdomainIsGrantedWhenItAsks(self):
        """A subdomain the app did not name starts undecided; asked during a
        click it is granted without a prompt, and the page's notifications
        arrive."""
        if WAYLAND:
            self.skipTest(NO_CLICK)
        self.window_manager()
        server = self.notification_server()
        app = self.service_app(dashboard_redirect=f"https://www.{DOMAIN}/test/notifications")
        self.assertEqual(self.page_state(), {"permission": "default", "query": "prompt"})
        click_page(wait_for(x11_window))
        self.assertTrue(wait_for(lambda: len(self.fields("/test/notification-state")) == 2), app.stderr_lines())
        self.assertEqual(self.fields("/test/notification-state")[1],
                         {"requested": "granted", "permission": "granted", "query": "granted"})
        self.show({"title": "From a subdomain", "body": "granted when asked"})
        self.assertTrue(wait_for(server.notified), app.stderr_lines())
        self.assertEqual([n["summary"] for n in server.notified()], ["From a subdomain"])
        self.assertEqual([line for line in app.stderr_lines() if "denied" in line], [])

    # -- a click ------------------------------------------------------------------------

    def test_AClickBringsBackTheHiddenWindowAndReachesThePage(self):
        self.window_manager()
        server = self.notification_server()
        app = self.service_app()
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.show({"title": "Ping", "body": "click me"})
        self.assertTrue(wait_for(server.notified), app.stderr_lines())
        [notified] = server.notified()

        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "closing did not hide the window")
        server.invoke(notified["id"], "default")
        self.assertTrue(wait_for(visible_windows), "the click did not bring the window back")
        self.assertTrue(wait_for(lambda: (0, "click") in self.events()), self.events())
        # Focus is checked on X11 only: no window ever has it on headless Weston.
        if not WAYLAND:
            window = x11_window()
            self.assertTrue(wait_for(lambda: active_window() == window), "the window did not take the focus")

    # -- bounds -------------------------------------------------------------------------

    def test_AFloodIsBounded(self):
        """100 notifications at once: only a few a second reach the server, the
        rest are dropped with one line, and the app goes on answering."""
        server = self.notification_server()
        app = self.service_app()
        self.command(**{"do": "flood", "count": 100})

        # Each one is either shown or dropped; a dropped one is closed for the page.
        def settled():
            shown = len(server.notified())
            return shown + len(self.events("close")) >= 100 and shown
        self.assertTrue(wait_for(settled), f"server: {len(server.notified())}, page: {self.events()}")
        notified = server.notified()
        # However the flood was spread over time by a busy machine, no more than
        # the bound reached the server in each second it took.
        times = server.notify_times()
        span = times[-1] - times[0]
        self.assertLessEqual(len(notified), PER_SECOND * (int(span) + 2), times)
        self.assertLessEqual(len(notified) - len(server.closed()), OPEN_PER_PAGE)
        dropped = [line for line in app.stderr_lines() if "too fast" in line]
        self.assertTrue(1 <= len(dropped) <= len(notified), app.stderr_lines())
        self.assertTrue(main_loop_answers(), "the app's main loop no longer answers")
        self.assertTrue(app.running())

    def test_BeyondTheOpenBoundTheOldestGivesWay(self):
        """One more than a page may keep open: the oldest is withdrawn, and the
        page hears that it closed."""
        server = self.notification_server()
        app = self.service_app()
        self.show(*({"title": f"Open {i}", "body": "kept"} for i in range(OPEN_PER_PAGE + 1)), pace=500)
        self.assertTrue(wait_for(lambda: len(server.notified()) == OPEN_PER_PAGE + 1), app.stderr_lines())
        first = server.notified()[0]["id"]
        self.assertTrue(wait_for(lambda: server.closed() == [first]), server.closed())
        self.assertTrue(wait_for(lambda: self.events("close") == [(0, "close")]), self.events())
        self.assertEqual([line for line in app.stderr_lines() if "too fast" in line], [])

    # -- the unread count and the window's attention ----------------------------------------

    def test_TheUnreadCountAndTheUrgencyHintFollowTheFocus(self):
        if WAYLAND:
            self.skipTest(NO_URGENCY)
        self.window_manager()
        server = self.notification_server()
        entries = self.launcher_entries()
        app = self.service_app()
        window = wait_for(x11_window)
        self.assertTrue(window, app.no_window_report())
        self.assertTrue(wait_for(lambda: active_window() == window), "the window did not take the focus at start")

        # Another program takes the focus, with the window still on screen.
        other = subprocess.Popen(["xmessage", "-name", "elsewhere", "-title", "Elsewhere", "working elsewhere"])
        self.cleanups.append(lambda: (other.terminate(), other.wait()))
        elsewhere = wait_for(lambda: x11_window("Elsewhere"))
        subprocess.run(["xdotool", "windowactivate", "--sync", elsewhere], check=True, timeout=30)
        self.assertTrue(wait_for(lambda: active_window() == elsewhere))

        self.show(*({"title": f"Message {i}", "body": "unread"} for i in range(3)), pace=500)
        self.assertTrue(wait_for(lambda: len(server.notified()) == 3), app.stderr_lines())
        self.assertTrue(wait_for(lambda: entries.last() == (APP_URI, {"count": 3, "count-visible": True})),
                        entries.received())
        self.assertEqual([properties["count"] for _, properties in entries.received()], [1, 2, 3])
        self.assertTrue(wait_for(lambda: urgent(window)), "the urgency hint is not set")

        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=30)
        self.assertTrue(wait_for(lambda: entries.last() == (APP_URI, {"count": 0, "count-visible": False})),
                        entries.received())
        self.assertTrue(wait_for(lambda: not urgent(window)), "the urgency hint stayed")
        self.assertTrue(app.running())

    # -- a crash ---------------------------------------------------------------------------

    def test_ACrashWithdrawsTheNotifications(self):
        """The web process dies with notifications open: they are withdrawn, and a
        late click on one neither reaches the reloaded page nor harms the app."""
        server = self.notification_server()
        app = self.service_app()
        self.show({"title": "One", "body": "open"}, {"title": "Two", "body": "open"}, pace=500)
        self.assertTrue(wait_for(lambda: len(server.notified()) == 2), app.stderr_lines())
        ids = [n["id"] for n in server.notified()]

        processes = wait_for(lambda: web_processes(app.process.pid))
        self.assertTrue(processes, "no web process found")
        kill_processes(processes)
        self.assertTrue(wait_for(lambda: sorted(server.closed()) == sorted(ids)), server.closed())
        # The page comes back (reloaded) and reports its state again.
        self.assertTrue(wait_for(lambda: len(self.fields("/test/notification-state")) == 2), app.stderr_lines())

        for notification_id in ids:
            server.invoke(notification_id, "default")
        self.assertTrue(main_loop_answers(), "the app's main loop no longer answers")
        self.assertNotIn("click", [event for _, event in self.events()])
        self.assertTrue(app.running())


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
