#!/usr/bin/env python3
"""End-to-end tests of what the main window does beyond the specification's
window: its keys, the error view of a service that is down, its context
menus, and the permissions service pages ask for.

Keys are sent as a user sends them, with xdotool, to the focused window; what
the window shows is read from its accessibility tree (accessibility.py) and
what the page did from the fake service's request log. Run through
isolated.sh, with Debian's python3 (python3-gi, gir1.2-atspi-2.0).
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
from app_e2e import AppFixture, visible_windows, wait_for  # noqa: E402

NAME = "com.tandrel.desktop"  # the accessible application is named after the program
KEYS_PAGE = "/test/keys"


def key(*keys, window=None):
    """Sends the keys, one after another, to the focused window (as typed)."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def x_window_state(window):
    """The window's _NET_WM_STATE atoms."""
    result = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True)
    return result.stdout.split("=", 1)[1].replace(",", " ").split() if "=" in result.stdout else []


class WindowFixture(AppFixture):
    def setUp(self):
        super().setUp()
        self.window_manager()

    def start(self, *service_arguments, environment=None):
        """The fake service and the app on it, the window shown and focused, its
        page the one the service's /dashboard sends it on to."""
        self.fake = self.service(*service_arguments)
        # The accessibility tree is what the tests read.
        self.desktop = self.app(base_url=self.fake.url, environment={"NO_AT_BRIDGE": "0", **(environment or {})})
        windows = wait_for(visible_windows)
        self.assertTrue(windows, self.desktop.no_window_report())
        self.window = windows[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], check=True)
        return self.fake

    def shown(self):
        """The pages the window reported as loaded, in order."""
        return self.fake.shown_pages()

    def wait_shown(self, count, what):
        self.assertTrue(wait_for(lambda: len(self.shown()) >= count), f"{what}: shown {self.shown()}; "
                        f"requests {self.fake.page_requests()}; stderr {self.desktop.stderr_lines()}")

    def keys_seen(self):
        return [urllib.parse.unquote(r["path"].split("?", 1)[1].split("&", 1)[0])
                for r in self.fake.requests_for_prefix("/test/key?")]

    def find_status(self):
        """What the find bar says ("2 of 3", "Not found"), or None while it is hidden."""
        labels = [text for text in accessibility.texts(NAME, "label") if re.fullmatch(r"\d+ of \d+|Not found", text)]
        return labels[0] if labels else None

    def find_bar_shown(self):
        return any(accessibility.name(node) == "Search" for node in accessibility.nodes(NAME, "text"))


class KeysTest(WindowFixture):
    def test_ReloadAndReloadWithoutTheCache(self):
        """F5 and Ctrl+R reload; Shift+F5 and Ctrl+Shift+R reload without the
        cache: the page's request says so in its Cache-Control."""
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE)
        self.wait_shown(1, "the keys page")
        cases = [("F5", False), ("ctrl+r", False), ("shift+F5", True), ("ctrl+shift+r", True)]
        for index, (keys, without_cache) in enumerate(cases, start=2):
            with self.subTest(keys):
                key(keys)
                self.wait_shown(index, keys)
                headers = self.fake.requests_for(KEYS_PAGE)[-1]["headers"]
                self.assertEqual(headers.get("Cache-Control") == "no-cache", without_cache, headers)
        # The page saw each key first, and left it.
        self.assertTrue(wait_for(lambda: {"F5", "ctrl+r"} <= set(self.keys_seen())), self.keys_seen())

    def test_BackAndForwardStopBeforeTheStartPage(self):
        """Alt+Left and Alt+Right, and the mouse's buttons 8 and 9, move
        through the service's pages; Back from the first service page stays
        there instead of going back to the start page."""
        self.start("--user-status", "200", "--dashboard-redirect", "/first", "--any-page")
        self.wait_shown(1, "the first page")
        self.hand_over("tandrel://open/second")
        self.wait_shown(2, "the second page")
        steps = [
            (("alt+Left",), "/first"),
            (("alt+Right",), "/second"),
            (("mouse", "8"), "/first"),
            # Back from the first service page: nothing. The forward step after
            # it shows where the window was: on the first page, not the start page.
            (("alt+Left", "alt+Right"), "/second"),
            (("mouse", "8"), "/first"),
            (("mouse", "9"), "/second"),
        ]
        for number, (keys, page) in enumerate(steps, start=3):
            with self.subTest(keys=keys):
                if keys[0] == "mouse":
                    subprocess.run(["xdotool", "mousemove", "--window", self.window, "300", "300", "click", keys[1]],
                                   check=True)
                else:
                    key(*keys)
                self.wait_shown(number, str(keys))
                self.assertEqual(self.shown()[-1], page)
        self.assertEqual(len(self.fake.requests_for("/api/v1/user")), 1, "the start page ran again")
        self.assertEqual(len(self.shown()), len(steps) + 2, self.shown())

    def test_FindBar(self):
        """Ctrl+F opens the find bar; typing finds as it goes, ignoring case;
        Enter, Ctrl+G and F3 go on, with Shift back, wrapping around; the bar
        says where it is, or that nothing is found; Escape closes it and the
        page has the keys again."""
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE)
        self.wait_shown(1, "the keys page")
        key("ctrl+f")
        self.assertTrue(wait_for(self.find_bar_shown), "no find bar")
        subprocess.run(["xdotool", "type", "--delay", "50", "apple"], check=True)
        self.assertEqual(wait_for(lambda: self.find_status() == "1 of 3" and self.find_status()), "1 of 3")
        steps = [("Return", "2 of 3"), ("Return", "3 of 3"), ("Return", "1 of 3"), ("shift+Return", "3 of 3"),
                 ("ctrl+g", "1 of 3"), ("F3", "2 of 3"), ("shift+F3", "1 of 3"), ("ctrl+shift+g", "3 of 3")]
        for keys, status in steps:
            with self.subTest(keys):
                key(keys)
                self.assertEqual(wait_for(lambda: self.find_status() == status and status, timeout=20) or
                                 self.find_status(), status)
        subprocess.run(["xdotool", "type", "--delay", "50", "zz"], check=True)
        self.assertEqual(wait_for(lambda: self.find_status() == "Not found" and "Not found") or self.find_status(),
                         "Not found")
        # The keys typed into the bar did not reach the page.
        self.assertFalse(set("aplez") & set(self.keys_seen()), self.keys_seen())
        key("Escape")
        self.assertTrue(wait_for(lambda: not self.find_bar_shown()), "the find bar stayed")
        key("x")
        self.assertTrue(wait_for(lambda: "x" in self.keys_seen()), f"the page does not get keys: {self.keys_seen()}")

    def test_APageThatCancelsCtrlFKeepsIt(self):
        """A page whose keydown handler cancels Ctrl+F keeps it: no find bar
        opens, and the next key still goes to the page."""
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE + "?cancel=ctrl-f")
        self.wait_shown(1, "the keys page")
        key("ctrl+f")
        self.assertTrue(wait_for(lambda: "ctrl+f" in self.keys_seen()), self.keys_seen())
        # Were the bar open, it would have the focus and this key.
        key("x")
        self.assertTrue(wait_for(lambda: "x" in self.keys_seen()), f"the find bar took the keys: {self.keys_seen()}")
        self.assertFalse(self.find_bar_shown())

    def test_PrintOpensThePrintDialog(self):
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE)
        self.wait_shown(1, "the keys page")
        key("ctrl+p")
        dialogs = wait_for(lambda: visible_windows("Print"))
        self.assertTrue(dialogs, "no print dialog")
        subprocess.run(["xdotool", "windowactivate", "--sync", dialogs[0]], check=True)
        key("Escape")
        self.assertTrue(wait_for(lambda: not visible_windows("Print")), "the print dialog stayed")
        self.assertTrue(self.desktop.running())

    def test_FullScreenOnAndOff(self):
        """F11 turns full screen on and off; Escape leaves it."""
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE)
        self.wait_shown(1, "the keys page")
        full = "_NET_WM_STATE_FULLSCREEN"
        for number, (keys, expected) in enumerate((("F11", True), ("F11", False), ("F11", True), ("Escape", False)),
                                                  start=1):
            with self.subTest(keys, expected=expected):
                key(keys)
                self.assertTrue(wait_for(lambda: (full in x_window_state(self.window)) == expected),
                                x_window_state(self.window))
                # The page saw each key first, also each after one that the window took.
                self.assertTrue(wait_for(lambda: len(self.keys_seen()) == number), self.keys_seen())


    def test_ShortcutsWindowListsTheKeys(self):
        self.start("--user-status", "200", "--dashboard-redirect", KEYS_PAGE)
        self.wait_shown(1, "the keys page")
        key("ctrl+question")
        shortcuts = wait_for(lambda: visible_windows("Keyboard Shortcuts"))
        self.assertTrue(shortcuts, "no shortcuts window")
        titles = accessibility.texts(NAME, "label")
        for title in ("Reload the page", "Find in the page", "Print the page", "Full screen on and off"):
            self.assertIn(title, titles)
        key("Escape")
        self.assertTrue(wait_for(lambda: not visible_windows("Keyboard Shortcuts")), "the shortcuts window stayed")


def pixel(x, y):
    """The colour (r, g, b) of the screen at (x, y)."""
    script = ("import sys, gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk;"
              "p = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), int(sys.argv[1]), int(sys.argv[2]), 1, 1);"
              "print(*p.get_pixels()[:3])")
    out = subprocess.run(["/usr/bin/python3", "-c", script, str(x), str(y)], capture_output=True, text=True, check=True)
    return tuple(int(value) for value in out.stdout.split())


def window_origin(window):
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"])


class OutageTest(WindowFixture):
    def error_view(self):
        """The error view's texts (heading, explanation, address) and buttons, or None while it is hidden."""
        buttons = [accessibility.name(node) for node in accessibility.nodes(NAME, "push button")]
        if "Try Again" not in buttons:
            return None
        labels = [text for text in accessibility.texts(NAME, "label") if text]
        return labels, buttons

    def test_TheErrorViewShowsAndThePageComesBackByItself(self):
        """The service stops after the dashboard loaded and the user clicks a
        link: the window shows its error view, in the start page's colours,
        naming the address; the service comes back on the same port and the
        page loads by itself within the retry time, with nothing pressed."""
        self.start("--user-status", "200", "--dashboard-redirect", "/test/whole-link?to=/test/after-outage", "--any-page")
        self.wait_shown(1, "the page with the link")
        port, url, before = self.fake.port, self.fake.url, len(self.shown())
        self.fake.stop()
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "400", "300", "click", "1"], check=True)
        view = wait_for(self.error_view)
        self.assertTrue(view, f"no error view: {self.desktop.stderr_lines()}")
        labels, buttons = view
        self.assertIn("The service is not answering", labels)
        self.assertIn(url + "/test/after-outage", labels)
        self.assertEqual([b for b in buttons if b], ["Try Again"])
        # The start page's colours, away from the text.
        x, y = window_origin(self.window)
        self.assertEqual(pixel(x + 40, y + 60), (0x0a, 0x0a, 0x1a))
        # Back on the same port: the retries (2 s, 4 s, 8 s, ...) find it.
        back = self.service("--port", str(port), "--user-status", "200", "--any-page")
        # (It writes to the same request log.)
        self.assertTrue(wait_for(lambda: len(back.shown_pages()) > before, timeout=90), "the page did not come back")
        self.assertEqual(back.shown_pages()[before:], ["/test/after-outage"])
        self.assertTrue(wait_for(lambda: self.error_view() is None), "the error view stayed")
        self.assertEqual(self.desktop.blocked_lines(), [])

    def test_ReloadKeysTryAgainInTheErrorView(self):
        self.start("--user-status", "200", "--dashboard-redirect", "/test/whole-link?to=/test/after-outage", "--any-page")
        self.wait_shown(1, "the page with the link")
        port, before = self.fake.port, len(self.shown())
        self.fake.stop()
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "400", "300", "click", "1"], check=True)
        self.assertTrue(wait_for(self.error_view), "no error view")
        back = self.service("--port", str(port), "--user-status", "200", "--any-page")
        key("F5")
        self.assertTrue(wait_for(lambda: back.shown_pages()[before:] == ["/test/after-outage"]), "F5 did not try again")

    def test_ATlsFailureSaysSoAndOffersNoWayPast(self):
        """A service whose certificate does not verify: the view says the
        connection is not secure, and its only button tries again."""
        key_file, cert_file = os.path.join(self.folder, "key.pem"), os.path.join(self.folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", key_file, "-out", cert_file, "-days", "1", "-subj", "/CN=127.0.0.1"],
                       check=True, capture_output=True)
        self.start("--user-status", "200", "--tls-cert", cert_file, "--tls-key", key_file)
        self.hand_over("tandrel://open/login")
        view = wait_for(self.error_view)
        self.assertTrue(view, f"no error view: {self.desktop.stderr_lines()}")
        labels, buttons = view
        self.assertIn("The connection is not secure", labels)
        self.assertIn(self.fake.url + "/login", labels)
        self.assertEqual([b for b in buttons if b], ["Try Again"])
        self.assertEqual(self.fake.requests_for("/login"), [])


class SessionTest(WindowFixture):
    def test_ALogInIsKeptAcrossARestart(self):
        """Log in to the fake service, quit, start again: the start page finds
        the session (its cookie has a Max-Age) and opens the dashboard by itself."""
        self.start()
        self.assertTrue(wait_for(lambda: self.fake.requests_for("/api/v1/user")), self.desktop.no_window_report())
        self.hand_over("tandrel://open/login")
        self.assertTrue(wait_for(lambda: self.fake.requests_for("/login")), "no log-in page")
        # The form: its e-mail field first, then the password; Enter sends it.
        wait_for(lambda: accessibility.nodes(NAME, "entry") or accessibility.nodes(NAME, "password text"), timeout=10)
        key("Tab")
        subprocess.run(["xdotool", "type", "--delay", "20", "someone@example.com"], check=True)
        key("Tab")
        subprocess.run(["xdotool", "type", "--delay", "20", "secret"], check=True)
        key("Return")
        self.assertTrue(wait_for(lambda: [r for r in self.fake.requests_for("/dashboard") if "Cookie" in r["headers"]]),
                        self.fake.page_requests())
        self.desktop.stop()
        self.assertEqual(self.desktop.process.returncode, 0)

        before = len(self.fake.requests_for("/dashboard"))
        self.desktop = self.app(base_url=self.fake.url)
        self.assertTrue(wait_for(lambda: len(self.fake.requests_for("/dashboard")) > before), self.fake.page_requests())
        check = self.fake.requests_for("/api/v1/user")[-1]
        self.assertIn("tandrel_session=", check["headers"].get("Cookie", ""))


class DesktopMock:
    """A desktop service played by python3-dbusmock on the test's session bus:
    the notification server (its template), or a plain mock object."""

    def __init__(self, fixture, *arguments, name, path):
        self.name, self.path = name, path
        self.process = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", *arguments],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fixture.cleanups.append(lambda: (self.process.terminate(), self.process.wait()))
        # Asking the name itself before the mock has it would start the
        # system's own server for it (D-Bus activation), which would keep it.
        fixture.assertTrue(wait_for(self.has_owner), f"{name} did not start")

    def has_owner(self):
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                 "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", self.name],
                                capture_output=True, text=True)
        return result.stdout.strip() == "(true,)"

    def mock(self, method, *arguments):
        result = subprocess.run(["gdbus", "call", "--session", "--dest", self.name, "--object-path", self.path,
                                 "--method", "org.freedesktop.DBus.Mock." + method, *arguments],
                                capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else None

    def calls(self, method):
        """The arguments of each call of `method`, as GVariant text."""
        out = self.mock("GetMethodCalls", method) or ""
        return re.findall(r"\(uint64 \d+, (\[.*?\])\)(?=, \(uint64|\]\,\)$)", out.strip())


class DownloadsTest(WindowFixture):
    def test_AFinishedDownloadShowsItselfAndItsFolder(self):
        """A download the user clicks ends with a desktop notification naming
        the file; its "Show in Folder" asks the file manager to show it."""
        notifications = DesktopMock(self, "--template", "notification_daemon", name="org.freedesktop.Notifications",
                                    path="/org/freedesktop/Notifications")
        files = DesktopMock(self, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                            "org.freedesktop.FileManager1", name="org.freedesktop.FileManager1",
                            path="/org/freedesktop/FileManager1")
        self.assertIsNotNone(files.mock("AddMethod", "", "ShowItems", "ass", "", ""))
        # WebKit itself turns < and > into _, so & is what must be escaped on the way.
        name = "report & more.txt"
        self.start("--user-status", "200", "--dashboard-redirect",
                   "/test/whole-link?to=" + urllib.parse.quote("/test/file?name=" + urllib.parse.quote(name), safe=""))
        self.wait_shown(1, "the page with the link")
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "400", "300", "click", "1"], check=True)
        saved = os.path.join(self.folder, "home", "Downloads", name)
        self.assertTrue(wait_for(lambda: f"[shell] download saved: {saved}" in self.desktop.stderr_lines()),
                        self.desktop.stderr_lines())
        calls = wait_for(lambda: notifications.calls("Notify"))
        self.assertEqual(len(calls), 1, calls)
        # (app name, replaces id, icon, summary, body, actions, hints, timeout)
        self.assertIn("'Download finished'", calls[0])
        self.assertIn("'report &amp; more.txt'", calls[0])
        # The action key of the button, as the server got it (GIO names the
        # application's action and its target in it).
        action = re.search(r"""(["'])((?:(?!\1).)*)\1, 'Show in Folder'""", calls[0])
        self.assertTrue(action, calls[0])
        key_text = '"' + action.group(2).replace("\\", "\\\\").replace('"', '\\"') + '"'
        # The server's first notification has the id 1.
        self.assertIsNotNone(notifications.mock("EmitSignal", "org.freedesktop.Notifications", "ActionInvoked", "us",
                                                f"[<uint32 1>, <{key_text}>]"))
        shown = wait_for(lambda: files.calls("ShowItems"))
        self.assertTrue(shown, "the file manager was not asked")
        uri = re.search(r"'file://([^']*)'", shown[0])
        self.assertTrue(uri, shown[0])
        self.assertEqual(urllib.parse.unquote(uri.group(1)), saved)


NEW_WINDOW_ENTRIES = {"Open Link in New Window", "Open Image in New Window", "Open Frame in New Window",
                      "Open Video in New Window", "Open Audio in New Window"}


class MenusTest(WindowFixture):
    def context_menu(self, x, y):
        """Right-clicks the page at (x, y) of the window and returns the menu's
        entries; Escape closes it again."""
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "3"], check=True)
        entries = wait_for(lambda: [accessibility.name(node) for node in accessibility.nodes(NAME, "menu item")])
        return entries

    def close_menu(self):
        key("Escape")
        self.assertTrue(wait_for(lambda: not accessibility.nodes(NAME, "menu item")), "the menu stayed")

    def test_NoEntryOpensANewWindow(self):
        """The link's, the image's and the page's menus hold no new-window
        entry; saving asks where, and Back, Forward and Reload are there."""
        self.start("--user-status", "200", "--dashboard-redirect", "/test/menus")
        self.wait_shown(1, "the menus page")
        width = 1400
        cases = [
            ("link", (width // 5, 300), "Save Link As…"),
            ("image", (width - width // 5, 300), "Save Image As…"),
            ("page", (width // 2, 300), "Reload"),
        ]
        for what, (x, y), expected in cases:
            with self.subTest(what):
                entries = self.context_menu(x, y)
                self.assertTrue(entries, f"no menu over the {what}")
                self.assertEqual(NEW_WINDOW_ENTRIES & set(entries), set(), entries)
                self.assertIn(expected, entries)
                self.assertNotIn("Download Linked File", entries)
                self.close_menu()

    def test_SaveImageAsSavesWhereTheUserChose(self):
        self.start("--user-status", "200", "--dashboard-redirect", "/test/menus")
        self.wait_shown(1, "the menus page")
        entries = self.context_menu(1400 - 1400 // 5, 300)
        self.assertIn("Save Image As…", entries)
        item = [node for node in accessibility.nodes(NAME, "menu item") if accessibility.name(node) == "Save Image As…"][0]
        accessibility.press(item)
        chooser = wait_for(lambda: visible_windows("Save File"))
        self.assertTrue(chooser, "no file chooser")
        chosen = os.path.join(self.folder, "chosen", "kept picture.png")
        os.makedirs(os.path.dirname(chosen))
        subprocess.run(["xdotool", "windowactivate", "--sync", chooser[0]], check=True)
        # The name field has the focus and the suggested name, selected.
        key("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "20", chosen], check=True)
        key("Return")
        self.assertTrue(wait_for(lambda: f"[shell] download saved: {chosen}" in self.desktop.stderr_lines()),
                        self.desktop.stderr_lines())
        with open(chosen, "rb") as saved:
            self.assertEqual(saved.read(8), b"\x89PNG\r\n\x1a\n")
        # Nothing went to the download folder.
        downloads = os.path.join(self.folder, "home", "Downloads")
        self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    sys.exit(0 if outcome.wasSuccessful() else 1)
