#!/usr/bin/env python3
"""End-to-end tests of tandrel: links against the local fake service.

Links reach the running app the ways the desktop hands them over: a second
invocation of the executable with the links as arguments, and `gio open`
through the generated desktop entry installed in private XDG folders. Run each
test through isolated.sh, like app_e2e.py, whose helpers these tests share.
TANDREL_DESKTOP_ENTRY names the generated desktop entry.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as e2e  # noqa: E402
from app_e2e import DESKTOP, close_request, instance_pid, private_environment, visible_windows, wait_for  # noqa: E402

DESKTOP_ENTRY = os.environ.get("TANDREL_DESKTOP_ENTRY", "")

# The edge cases of link handling: the link as a user opens it, the page the
# service then sees (after the base URL), and the line on standard error.
UNSAFE = "[deep-link] rejected unsafe path: "
TRAVERSAL = "[deep-link] rejected path traversal: "
CASES = [
    ("tandrel://open", "/", None),
    ("tandrel://open/", "/", None),
    ("tandrel://open///", "/", None),
    ("tandrel://open//settings/", "/settings/", None),
    ("tandrel://open/billing?tab=2&x=a%20b+c", "/billing?tab=2&x=a%20b+c", None),
    ("tandrel://open/projects/42", "/projects/42", None),
    ("tandrel://open/a#b", "/", UNSAFE + "a#b"),
    ("tandrel://open/a:b", "/", UNSAFE + "a:b"),
    # Delivered links are URL serialisations: the letter arrives percent-encoded.
    ("tandrel://open/café", "/caf%C3%A9", None),
    ("tandrel://open/1..2", "/", TRAVERSAL + "1..2"),
    ("tandrel://open/docs/..%2Fadmin", "/", TRAVERSAL + "docs/..%2Fadmin"),
    # Encoded dots in a segment that is not a dot segment survive the serialisation.
    ("tandrel://open/docs/%2E%2e%2Fadmin", "/", TRAVERSAL + "docs/%2E%2e%2Fadmin"),
    # The serialisation has already resolved the dot segments.
    ("tandrel://open/docs/../admin", "/admin", None),
    ("tandrel://open/./x", "/x", None),
    ("tandrel://openreports", "/reports", None),
    ("tandrel://settings", "/", None),
    ("tandrel://Open/x", "/", None),
]


def startup_id(window):
    """The startup-notification id (here, the activation token) the window was shown with."""
    text = subprocess.run(["xprop", "-id", window, "_NET_STARTUP_ID"], capture_output=True, text=True).stdout
    return text.split(" = ", 1)[1].strip().strip('"') if " = " in text else None


class LinksTest(e2e.AppFixture):
    def running_app(self, service):
        """The app on the service, settled on its start page (no session)."""
        app = self.app(base_url=service.url)
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.assertTrue(wait_for(lambda: service.requests_for("/api/v1/user")), "the start page did not start")
        self.assertTrue(wait_for(lambda: instance_pid() == app.process.pid), "the app does not own its name")
        return app

    def install_desktop_entry(self):
        """The generated entry, its Exec on the built executable, as the tandrel: handler."""
        env = private_environment(self.folder)
        applications = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(DESKTOP_ENTRY, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nExec=tandrel-desktop %u\n", entry)
        quoted = DESKTOP.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace("\\", "\\\\")
        with open(os.path.join(applications, os.path.basename(DESKTOP_ENTRY)), "w", encoding="utf-8") as f:
            f.write(entry.replace("\nExec=tandrel-desktop ", f'\nExec="{quoted}" '))
        subprocess.run(["update-desktop-database", applications], check=True, env=env)
        subprocess.run(["xdg-mime", "default", os.path.basename(DESKTOP_ENTRY), "x-scheme-handler/tandrel"],
                       check=True, env=env)

    def gio_open(self, link, base_url=None, stderr=subprocess.PIPE):
        result = subprocess.run(["gio", "open", link], env=private_environment(self.folder, base_url),
                                stdout=subprocess.DEVNULL, stderr=stderr, timeout=60)
        self.assertEqual(result.returncode, 0, f"gio open {link}: {result.stderr}")

    def deep_link_lines(self, app):
        return [line for line in app.stderr_lines() if line.startswith("[deep-link]")]

    def assert_opens(self, service, app, open_link, link, path, line):
        """Opens one link; the service sees exactly `path` next and the window shows it.
        The cases run one after the other on the same window, so the first failure
        ends the table."""
        pages_before = len(service.page_requests())
        shown_before = len(service.shown_pages())
        lines_before = len(self.deep_link_lines(app))
        open_link(link)
        self.assertTrue(wait_for(lambda: len(service.shown_pages()) > shown_before),
                        f"{link}: no page shown; requests: {service.page_requests()[pages_before:]}")
        self.assertEqual(service.page_requests()[pages_before:], [path], link)
        self.assertEqual(service.shown_pages()[shown_before:], [path], link)
        self.assertEqual(self.deep_link_lines(app)[lines_before:], [line] if line else [], link)

    def close_main_window(self):
        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "the window is still shown")

    # -- the edge cases, handed over two ways -------------------------------------

    def test_LinksHandedOverByASecondInvocation(self):
        service = self.service("--user-status", "401", "--any-page")
        app = self.running_app(service)
        for link, path, line in CASES:
            self.assert_opens(service, app, self.hand_over, link, path, line)
        self.assertTrue(app.running())
        self.assertEqual(app.blocked_lines(), [])

    def test_LinksOpenedThroughTheDesktopEntry(self):
        self.install_desktop_entry()
        service = self.service("--user-status", "401", "--any-page")
        app = self.running_app(service)
        for link, path, line in CASES:
            self.assert_opens(service, app, self.gio_open, link, path, line)
        self.assertTrue(app.running())

    def test_LinkThroughTheDesktopEntryStartsTheApp(self):
        self.install_desktop_entry()
        service = self.service("--user-status", "401", "--any-page")
        stderr_path = os.path.join(self.folder, "started.stderr")
        # The app that gio starts inherits gio's environment and standard error.
        with open(stderr_path, "wb") as stderr:
            self.gio_open("tandrel://open/projects/42?tab=files", base_url=service.url, stderr=stderr)
        pid = wait_for(instance_pid)
        self.assertTrue(pid, "no app took the application's name")
        self.cleanups.append(lambda: self.end_process(pid))

        def stderr_lines():
            with open(stderr_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        self.assertTrue(wait_for(lambda: service.shown_pages()),
                        f"no page shown; requests {service.page_requests()}, standard error {stderr_lines()}")
        self.assertEqual(service.shown_pages(), ["/projects/42?tab=files"])
        self.assertTrue(visible_windows())
        self.assertEqual([line for line in stderr_lines() if line.startswith(("[deep-link]", "[nav-guard]"))], [])

    def end_process(self, pid):
        """Ends the app that gio started (not our child) and waits until it is gone."""
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        if not wait_for(lambda: not os.path.exists(f"/proc/{pid}") or instance_pid() is None, timeout=10):
            os.kill(pid, signal.SIGKILL)

    # -- several links, and the hidden window ---------------------------------------

    def test_TwoLinksInOneHandOverNavigateInOrder(self):
        service = self.service("--user-status", "401", "--any-page")
        app = self.running_app(service)
        self.hand_over("tandrel://open/first", "tandrel://open/second")
        self.assertTrue(wait_for(lambda: "/second" in service.shown_pages()), service.page_requests())
        # The first navigation may be superseded before its request leaves.
        pages = [p for p in service.page_requests() if p in ("/first", "/second")]
        self.assertIn(pages, (["/first", "/second"], ["/second"]))
        self.assertEqual(service.shown_pages(), ["/second"])
        self.assertEqual(self.deep_link_lines(app), [])

    def test_LinkBringsBackTheHiddenWindow(self):
        self.window_manager()
        service = self.service("--user-status", "401", "--any-page")
        app = self.running_app(service)
        self.close_main_window()
        self.assertTrue(app.running())

        self.hand_over("tandrel://open/projects/42")
        self.assertTrue(wait_for(visible_windows), "the link did not show the window")
        self.assertTrue(wait_for(lambda: service.shown_pages() == ["/projects/42"]), service.page_requests())
        window = visible_windows()[0]
        self.assert_focused(window)

    def test_SecondLaunchWithoutLinksBringsBackTheHiddenWindow(self):
        self.window_manager()
        service = self.service("--user-status", "401", "--any-page")
        app = self.running_app(service)
        self.hand_over("tandrel://open/projects/42")
        self.assertTrue(wait_for(lambda: service.shown_pages() == ["/projects/42"]), service.page_requests())
        self.close_main_window()
        pages_before = len(service.page_requests())

        self.hand_over()
        self.assertTrue(wait_for(visible_windows), "a second launch did not show the window")
        window = visible_windows()[0]
        self.assert_focused(window)
        # The page it had, not reloaded: a reload would have asked for the page
        # before a link handed over afterwards has loaded its own. The wait also
        # ends on anything else.
        self.hand_over("tandrel://open/after-the-launch")
        wait_for(lambda: len(service.shown_pages()) > 1
                 or service.page_requests()[pages_before:] not in ([], ["/after-the-launch"]))
        self.assertEqual(service.page_requests()[pages_before:], ["/after-the-launch"])
        self.assertEqual(service.shown_pages(), ["/projects/42", "/after-the-launch"])
        self.assertTrue(app.running())

    @unittest.skipIf(e2e.WAYLAND, "Weston 10 offers no xdg-activation, so a token never reaches the compositor "
                     "(focus_e2e.py tests the tokens on sway)")
    def test_ALaunchsActivationTokenReachesTheWindow(self):
        # GTK sets a token that is no X11 timestamp as the window's startup id,
        # with which the window manager may grant the focus.
        self.window_manager()
        service = self.service("--user-status", "401", "--any-page")
        first = "first-launch-token"
        app = self.app(base_url=service.url, environment={"XDG_ACTIVATION_TOKEN": first})
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        window = visible_windows()[0]
        self.assertTrue(wait_for(lambda: startup_id(window) == first), startup_id(window))
        self.assertTrue(wait_for(lambda: instance_pid() == app.process.pid), "the app does not own its name")
        for case, links in (("a second launch", ()), ("a link", ("tandrel://open/projects/42",))):
            with self.subTest(case):
                self.close_main_window()
                token = "token-of-" + case.replace(" ", "-")
                self.hand_over(*links, environment={"XDG_ACTIVATION_TOKEN": token})
                self.assertTrue(wait_for(visible_windows), f"{case} did not show the window")
                self.assertTrue(wait_for(lambda: startup_id(window) == token), startup_id(window))
                self.assert_focused(window)

    def assert_focused(self, window):
        if e2e.WAYLAND:
            return  # e2e.NO_FOCUS_ON_WESTON
        active = lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        self.assertTrue(wait_for(lambda: active() == window), "the window did not take the focus")

    # -- the desktop entry names the app's windows ----------------------------------

    def test_WindowClassMatchesTheDesktopEntry(self):
        with open(DESKTOP_ENTRY, encoding="utf-8") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        service = self.service("--user-status", "401")
        app = self.running_app(service)
        if e2e.WAYLAND:
            # Docks match a window's app id with the desktop entry's file name.
            name = os.path.basename(DESKTOP_ENTRY).removesuffix(".desktop")
            self.assertEqual(entry["StartupWMClass"], name)
            self.assertEqual([app_id for _, title, app_id in e2e.weston_toplevels() if title == "Tandrel"], [name],
                             e2e.weston_toplevels())
            return
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                                "^" + entry["StartupWMClass"].replace(".", "\\.") + "$"],
                               capture_output=True, text=True).stdout.split()
        self.assertEqual(found, visible_windows(), app.no_window_report())


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
