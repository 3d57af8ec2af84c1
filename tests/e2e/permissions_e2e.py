#!/usr/bin/env python3
"""End-to-end tests of the permissions pages ask for: the microphone and the
camera (asked in the window, and remembered across a restart), the clipboard,
and everything else refused without a question.

Run through tests/support/in_service_namespace.sh: the service domain
resolves to 127.0.0.1, where the fake service answers HTTPS on port 443 (the
service's pages, which the page grants cover) and plain HTTP on port 80 (the
same domain, which the navigation guard admits but the grants do not). The
app is the one with WebKit's stand-in devices (TANDREL_MOCK_CAPTURE_DESKTOP).
"""

import os
import subprocess
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility  # noqa: E402
from app_e2e import AppFixture, visible_windows, wait_for  # noqa: E402

DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
DESKTOP = os.environ.get("TANDREL_MOCK_CAPTURE_DESKTOP", "")
NAME = "com.tandrel.desktop"
SERVICE = f"https://{DOMAIN}"


class PermissionsTest(AppFixture):
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.window_manager()

    def https_service(self, *arguments):
        return self.service("--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"],
                            "--tls-key", os.environ["TANDREL_TEST_KEY"], "--user-status", "200", *arguments)

    def start(self, base_url=None):
        app = self.app(binary=DESKTOP, base_url=base_url, environment={"NO_AT_BRIDGE": "0"})
        windows = wait_for(visible_windows)
        self.assertTrue(windows, app.no_window_report())
        subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], check=True)
        return app, windows[0]

    @staticmethod
    def answers(service, page="devices"):
        """(kind, outcome) of each report of the devices page, or (None, outcome) of the clipboard page."""
        found = []
        for request in service.requests_for_prefix(f"/test/{page}/answer?"):
            query = urllib.parse.parse_qs(request["path"].split("?", 1)[1])
            found.append((query.get("kind", [None])[0], query["outcome"][0]))
        return found

    @staticmethod
    def prompt():
        """The permission prompt's message, while it is shown."""
        messages = [text for text in accessibility.texts(NAME, "label") if " wants to use " in text]
        return messages[0] if messages else None

    def answer_prompt(self, button):
        buttons = [node for node in accessibility.nodes(NAME, "push button") if accessibility.name(node) == button]
        self.assertTrue(buttons, f"no {button} button")
        accessibility.press(buttons[0])

    def test_ServicePagesAreAskedAndTheAnswerIsRemembered(self):
        """Origin x kind x answer: a service page asking for the microphone,
        the camera or both is asked once in the window; Allow gives it the
        devices, Deny refuses them, and after a restart the same requests get
        the same answers without a question."""
        # (kind, what the prompt names, the user's answer or None when no prompt may show, the page's outcome)
        cases = [("microphone", "your microphone", "Allow", "granted:audio"),
                 ("camera", "your camera", "Deny", "refused:NotAllowedError"),
                 # Both devices, each answered already: one refusal refuses, without a question.
                 ("both", None, None, "refused:NotAllowedError")]
        service = self.https_service("--dashboard-redirect", "/test/devices?kind=microphone")
        app, _ = self.start()
        for number, (kind, devices, button, outcome) in enumerate(cases, start=1):
            with self.subTest(kind=kind, answer=button):
                if number > 1:
                    self.hand_over(f"tandrel://open/test/devices?kind={kind}")
                if button:
                    message = wait_for(self.prompt)
                    self.assertEqual(message, f"{SERVICE} wants to use {devices}.", app.stderr_lines())
                    self.answer_prompt(button)
                self.assertTrue(wait_for(lambda: len(self.answers(service)) == number), app.stderr_lines())
                self.assertEqual(self.answers(service)[-1], (kind, outcome))
                self.assertIsNone(wait_for(lambda: self.prompt() is None) and self.prompt())
        app.stop()

        # Remembered: the same requests after a restart, with no one to answer.
        app, _ = self.start()
        self.assertTrue(wait_for(lambda: len(self.answers(service)) == len(cases) + 1), app.stderr_lines())
        for number, (kind, _, _, _) in enumerate(cases[1:], start=len(cases) + 2):
            self.hand_over(f"tandrel://open/test/devices?kind={kind}")
            self.assertTrue(wait_for(lambda: len(self.answers(service)) == number), app.stderr_lines())
        replayed = self.answers(service)[len(cases):]
        self.assertEqual(replayed, [(kind, outcome) for kind, _, _, outcome in cases])
        with open(os.path.join(self.folder, "home", "data", "com.tandrel.desktop", "permissions.json")) as f:
            kept = f.read()
        self.assertIn('"origin": "https://' + DOMAIN + '"', kept)

    def test_OtherPagesAndKindsAreRefusedWithoutAQuestion(self):
        """Refused with no prompt, each in a run of its own: a service page's
        position request; the service domain over plain HTTP (the guard
        admits it, the grants do not; not a secure context, so the page has
        no devices to ask for); a page of a base URL that no grant covers."""
        self.service("--port", "80", "--user-status", "200")
        local_port = "8765"
        local = f"http://127.0.0.1:{local_port}"
        cases = [
            ("a service page's position", None, "/test/devices?kind=geolocation", ("geolocation", "refused:1"),
             f"[shell] denied geolocation permission to {SERVICE}/test/devices"),
            ("the service domain over HTTP", None, f"http://{DOMAIN}/test/devices?kind=microphone",
             ("microphone", "unavailable"), None),
            ("a base URL that no grant covers", local, "/test/devices?kind=microphone",
             ("microphone", "refused:NotAllowedError"), f"[shell] denied microphone permission to {local}/test/devices"),
        ]
        for name, base_url, page, answer, line in cases:
            with self.subTest(name):
                if base_url:
                    service = self.service("--port", local_port, "--user-status", "200", "--dashboard-redirect", page)
                else:
                    service = self.https_service("--dashboard-redirect", page)
                before = len(self.answers(service))
                app, _ = self.start(base_url=base_url)
                self.assertTrue(wait_for(lambda: len(self.answers(service)) > before), app.stderr_lines())
                self.assertEqual(self.answers(service)[before:], [answer])
                self.assertIsNone(self.prompt())
                if line:
                    self.assertIn(line, app.stderr_lines())
                app.stop()
                service.stop()

    def test_ServicePagesReadTheClipboardOnAClick(self):
        """A service page reads the clipboard when the user clicks, without a
        question; a page that no grant covers is refused."""
        owner = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD_OWNER, "from the desktop"], stdout=subprocess.PIPE,
                                 text=True)
        self.cleanups.append(lambda: (owner.terminate(), owner.wait()))
        self.assertEqual(owner.stdout.readline().strip(), "ready")
        local = "http://127.0.0.1:8766"
        cases = [("a service page", None, "read:from the desktop"),
                 ("a base URL that no grant covers", local, "refused:NotAllowedError")]
        for name, base_url, outcome in cases:
            with self.subTest(name):
                if base_url:
                    service = self.service("--port", "8766", "--user-status", "200", "--dashboard-redirect", "/test/clipboard")
                else:
                    service = self.https_service("--dashboard-redirect", "/test/clipboard")
                before = len(self.answers(service, "clipboard"))
                shown = len(service.requests_for("/test/shown?%2Ftest%2Fclipboard"))
                app, window = self.start(base_url=base_url)
                self.assertTrue(wait_for(lambda: len(service.requests_for("/test/shown?%2Ftest%2Fclipboard")) > shown),
                                app.stderr_lines())
                subprocess.run(["xdotool", "mousemove", "--window", window, "400", "300", "click", "1"], check=True)
                self.assertTrue(wait_for(lambda: len(self.answers(service, "clipboard")) > before), app.stderr_lines())
                self.assertEqual(self.answers(service, "clipboard")[before:], [(None, outcome)])
                self.assertIsNone(self.prompt())
                app.stop()
                service.stop()


# Owns the desktop's clipboard with the text it is given, as another program would.
CLIPBOARD_OWNER = """
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(sys.argv[1], -1)
clipboard.store()
print("ready", flush=True)
Gtk.main()
"""


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    sys.exit(0 if outcome.wasSuccessful() else 1)
