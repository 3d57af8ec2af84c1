#!/usr/bin/env python3
"""End-to-end tests of the window state with the real tandrel-desktop binary.

Run each test through tests/e2e/isolated.sh (its own network namespace,
display and D-Bus session); on X openbox manages the windows, on Wayland
(TANDREL_TEST_DISPLAY=wayland) Weston. The binary comes from TANDREL_DESKTOP.
Positions are the window frame's outer top-left corner, sizes the inner
(client) size, as the state file records them (scale factor 1). Wayland lets no
client read or set a window's position, nor move or resize another's window:
there the app restores size, maximised and full-screen, which the compositor
sees in the requests the window sends it.
"""

import json
import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from app_e2e import (NO_GLOBAL_POSITION, WAYLAND, AppFixture, visible_windows, wait_for,  # noqa: E402
                     wayland_toplevel_requests, window_geometry)

x11_only = unittest.skipIf(WAYLAND, NO_GLOBAL_POSITION)

SCREEN = (1920, 1080)  # tests/support/with_display.sh


def x11_output(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def frame_extents(window):
    """(left, right, top, bottom) of the window manager's frame."""
    text = x11_output("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=", 1)[1].split(","))


def geometry(window):
    """((outer x, outer y), (inner width, inner height)) of a managed window."""
    values = {}
    for line in x11_output("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    extents = frame_extents(window)
    if not extents or "Width" not in values:
        return None
    x = int(values["Absolute upper-left X"]) - extents[0]
    y = int(values["Absolute upper-left Y"]) - extents[2]
    return (x, y), (int(values["Width"]), int(values["Height"]))


def maximized(window):
    state = x11_output("xprop", "-id", window, "_NET_WM_STATE")
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def record(width, height, x, y, prev_x=0, prev_y=0, maximized=False, fullscreen=False):
    return {"width": width, "height": height, "x": x, "y": y, "prev_x": prev_x, "prev_y": prev_y,
            "maximized": maximized, "visible": True, "decorated": True, "fullscreen": fullscreen}


def wayland_states():
    """The states the app's window last asked the compositor for: (maximised, full-screen)."""
    last = {}
    for request, _ in wayland_toplevel_requests():
        if request in ("set_maximized", "unset_maximized", "set_fullscreen", "unset_fullscreen"):
            last[request.split("_", 1)[-1]] = not request.startswith("unset")
    return last.get("maximized", False), last.get("fullscreen", False)


class WindowStateTest(AppFixture):
    def setUp(self):
        super().setUp()
        self.state_file = os.path.join(self.folder, "home", "config", "com.tandrel.desktop", ".window-state.json")
        self.window_manager()

    def start(self):
        """Starts the app and answers it with its window, once shown."""
        app = self.app()
        windows = wait_for(visible_windows)
        self.assertTrue(windows, app.no_window_report())
        return app, windows[0]

    def write_state(self, records):
        os.makedirs(os.path.dirname(self.state_file), exist_ok=True)
        with open(self.state_file, "w", encoding="utf-8") as f:
            json.dump(records, f)

    def read_state(self):
        with open(self.state_file, encoding="utf-8") as f:
            return f.read()

    def end(self, app, how="SIGTERM", window=None):
        if how == "ctrl+q":
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "ctrl+q"],
                           check=True)
        else:
            app.process.send_signal(getattr(signal, how))
        self.assertEqual(app.wait(30), 0, app.stderr_lines())

    def move(self, window, x, y, width, height):
        subprocess.run(["wmctrl", "-i", "-r", window, "-e", f"0,{x},{y},{width},{height}"], check=True)
        self.assertTrue(wait_for(lambda: geometry(window) == ((x, y), (width, height))),
                        f"the window manager left the window at {geometry(window)}")

    @x11_only
    def test_FirstRunSavesTheLastGeometryAtExit(self):
        app, window = self.start()
        self.assertFalse(os.path.exists(self.state_file), "the file is written at exit")
        self.move(window, 200, 150, 1100, 720)
        self.move(window, 240, 130, 1150, 730)
        self.end(app)

        text = self.read_state()
        self.assertTrue(text.startswith('{\n  "main": {\n    "width": 1150,\n    "height": 730,\n'), text)
        self.assertFalse(text.endswith("\n"))
        self.assertEqual(json.loads(text), {"main": record(1150, 730, 240, 130, 200, 150)})

    @x11_only
    def test_SecondRunRestoresTheGeometry(self):
        self.write_state({"main": record(1100, 720, 300, 200), "other": record(10, 20, 30, 40)})
        app, window = self.start()
        self.assertTrue(wait_for(lambda: geometry(window) == ((300, 200), (1100, 720))), geometry(window))
        self.end(app)
        saved = json.loads(self.read_state())
        self.assertEqual(saved["other"], record(10, 20, 30, 40))
        self.assertEqual((saved["main"]["x"], saved["main"]["y"], saved["main"]["width"], saved["main"]["height"]),
                         (300, 200, 1100, 720))

    @x11_only
    def test_APositionOffEveryMonitorIsLeftToTheWindowManager(self):
        self.write_state({"main": record(1100, 720, 5000, 4000)})
        app, window = self.start()
        self.assertTrue(wait_for(lambda: geometry(window) and geometry(window)[1] == (1100, 720)),
                        geometry(window))
        (x, y), _ = geometry(window)
        self.assertTrue(0 <= x < SCREEN[0] and 0 <= y < SCREEN[1], (x, y))
        self.end(app)

    @x11_only
    def test_AMaximisedWindowComesBackMaximised(self):
        self.write_state({"main": record(1100, 720, 0, 0, 300, 200, maximized=True)})
        for run in range(2):
            with self.subTest(run=run):
                app, window = self.start()
                self.assertTrue(wait_for(lambda: maximized(window)), "the window is not maximised")
                self.end(app)
                saved = json.loads(self.read_state())["main"]
                self.assertTrue(saved["maximized"])
                # Its normal place and size survive a maximised run.
                self.assertEqual((saved["prev_x"], saved["prev_y"], saved["width"], saved["height"]), (300, 200, 1100, 720))
        # Unmaximised, it goes back to where it was before.
        app, window = self.start()
        self.assertTrue(wait_for(lambda: maximized(window)))
        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"], check=True)
        self.assertTrue(wait_for(lambda: geometry(window) == ((300, 200), (1100, 720))), geometry(window))
        self.end(app)

    @x11_only
    def test_EveryOrderlyExitSaves(self):
        for index, how in enumerate(("SIGTERM", "SIGINT", "SIGHUP", "ctrl+q")):
            with self.subTest(exit=how):
                if os.path.exists(self.state_file):
                    os.remove(self.state_file)
                app, window = self.start()
                self.move(window, 100 + 50 * index, 100, 1100, 720)
                self.end(app, how, window)
                saved = json.loads(self.read_state())["main"]
                self.assertEqual((saved["x"], saved["y"]), (100 + 50 * index, 100))

    @unittest.skipUnless(WAYLAND, "on X the tests above check size, position and maximised with the window manager")
    def test_SizeMaximisedAndFullScreenComeBack(self):
        cases = [
            # (what the file holds, the states the window asks for, its size while in neither)
            (record(1100, 720, 300, 200), (False, False), (1100, 720)),
            (record(1100, 720, 0, 0, 300, 200, maximized=True), (True, False), None),
            (record(900, 600, 0, 0, fullscreen=True), (False, True), None),
        ]
        for saved, states, size in cases:
            with self.subTest(saved=saved):
                self.write_state({"main": saved})
                app, _ = self.start()
                self.assertTrue(wait_for(lambda: wayland_states() == states), wayland_toplevel_requests())
                if size:
                    self.assertTrue(wait_for(lambda: window_geometry(None) == size), window_geometry(None))
                self.end(app)
                # What it asked for comes back at the next start, its normal size with it.
                kept = json.loads(self.read_state())["main"]
                self.assertEqual((kept["width"], kept["height"], kept["maximized"], kept["fullscreen"]),
                                 (saved["width"], saved["height"], *states))


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
