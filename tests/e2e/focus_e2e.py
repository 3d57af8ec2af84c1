#!/usr/bin/env python3
"""End-to-end tests of the window's focus on Wayland, on sway.

A user works in another program's window, which has the focus; then asks for
Tandrel's window from a launcher (a second launch, with XDG_ACTIVATION_TOKEN)
or from the tray (the status-area host calls ProvideXdgActivationToken, then
Activate). The activation token the launcher or host hands over, made by the
compositor while the user's program had the focus, is what lets the window
take the focus from it; without one, or with one the compositor never made,
the window shows without taking it.

Run each test through isolated.sh with TANDREL_TEST_DISPLAY=sway (see
tests/support/with_display.sh: mapping a window never gives it the focus
there). TANDREL_FOCUS_HOLDER names the test client that plays the user's
program: it holds the focus and makes the tokens.
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e as e2e  # noqa: E402
from app_e2e import APP_ID, close_request, focused_app, instance_pid, visible_windows, wait_for  # noqa: E402
from tray_e2e import ITEM_INTERFACE, ITEM_PATH, Watcher  # noqa: E402
from gi.repository import GLib  # noqa: E402  (the version tray_e2e asked for)

FOCUS_HOLDER = os.environ.get("TANDREL_FOCUS_HOLDER", "")
HOLDER_APP_ID = "tandrel-test-focus-holder"


class FocusHolder:
    """The user's program: a window of its own, and the tokens it asks the compositor for."""

    def __init__(self):
        self.process = subprocess.Popen([FOCUS_HOLDER, HOLDER_APP_ID], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline() != "mapped\n":
            self.stop()
            raise RuntimeError("the focus holder did not map its window")

    def take_focus(self):
        """The user clicks into the program's window."""
        subprocess.run(["swaymsg", f'[app_id="^{HOLDER_APP_ID}$"] focus'], check=True, capture_output=True)
        if not wait_for(lambda: focused_app() == HOLDER_APP_ID):
            raise RuntimeError(f"the focus holder did not get the focus: {e2e.sway_windows()}")

    def token(self):
        self.process.stdin.write("token\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def stop(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.process.stdout.close()


def activation_requests():
    """The tokens of the xdg_activation_v1.activate requests the compositor has received, in order."""
    with open(e2e.WAYLAND_PROTOCOL_LOG, encoding="utf-8", errors="replace") as f:
        return re.findall(r'xdg_activation_v1@\d+\.activate\("(.*)", wl_surface@\d+\)$', f.read(), re.M)


@unittest.skipUnless(e2e.SWAY, "the focus is tested on sway (TANDREL_TEST_DISPLAY=sway)")
class FocusTest(e2e.AppFixture):
    def focus_holder(self):
        holder = FocusHolder()
        self.cleanups.append(holder.stop)
        holder.take_focus()
        return holder

    def running_app(self, watcher, environment=None):
        """The app, launched with `environment`, on its start page; and its tray item."""
        service = self.service("--user-status", "401", "--any-page")
        app = self.app(base_url=service.url, environment=environment)
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        self.assertTrue(wait_for(lambda: instance_pid() == app.process.pid), "the app does not own its name")
        items = wait_for(watcher.registered)
        self.assertEqual(len(items), 1, f"the item did not register: {app.stderr_lines()}")
        return app, items[0]

    def watcher(self):
        watcher = Watcher()
        self.cleanups.append(watcher.stop)
        return watcher

    def hide_window(self):
        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "closing did not hide the window")

    def tray_activate(self, watcher, item, token=None):
        if token is not None:
            watcher.call(item, ITEM_PATH, ITEM_INTERFACE, "ProvideXdgActivationToken", GLib.Variant("(s)", (token,)))
        watcher.call(item, ITEM_PATH, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (0, 0)))

    def assert_takes_focus(self, case):
        self.assertTrue(wait_for(lambda: focused_app() == APP_ID),
                        f"{case}: the window did not take the focus: {e2e.sway_windows()}")

    def test_TheCallersTokenGivesTheWindowTheFocus(self):
        watcher = self.watcher()
        holder = self.focus_holder()
        app, item = self.running_app(watcher, {"XDG_ACTIVATION_TOKEN": holder.token()})
        self.assert_takes_focus("the first launch")
        launch = lambda token, *links: self.hand_over(*links, environment={"XDG_ACTIVATION_TOKEN": token})
        cases = [
            ("a second launch, the window shown", False, launch),
            ("a second launch, the window hidden", True, launch),
            ("a link, the window hidden", True, lambda token: launch(token, "tandrel://open/projects/42")),
            ("the tray, the window shown", False, lambda token: self.tray_activate(watcher, item, token)),
            ("the tray, the window hidden", True, lambda token: self.tray_activate(watcher, item, token)),
        ]
        for case, hidden, reveal in cases:
            with self.subTest(case):
                if hidden:
                    self.hide_window()
                holder.take_focus()
                reveal(holder.token())
                self.assertTrue(wait_for(visible_windows), f"{case}: the window was not shown")
                self.assert_takes_focus(case)
        self.assertTrue(app.running())

    def test_WithoutAValidTokenTheWindowLeavesTheFocusAlone(self):
        watcher = self.watcher()
        holder = self.focus_holder()
        # A first launch, a second launch and a tray click without a token,
        # then a second launch with one the compositor never made.
        app, item = self.running_app(watcher)
        unknown = "a-token-the-compositor-never-made"
        self.hand_over()
        self.tray_activate(watcher, item)
        self.hand_over(environment={"XDG_ACTIVATION_TOKEN": unknown})
        # The app handles them in order; the compositor has refused the last
        # once it has received its request.
        self.assertTrue(wait_for(lambda: unknown in activation_requests()), activation_requests())
        self.assertEqual(focused_app(), HOLDER_APP_ID, e2e.sway_windows())
        # The same window does take the focus with a token from the compositor.
        self.hand_over(environment={"XDG_ACTIVATION_TOKEN": holder.token()})
        self.assert_takes_focus("a second launch")
        self.assertTrue(app.running())


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
