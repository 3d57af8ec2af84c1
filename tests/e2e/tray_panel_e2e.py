#!/usr/bin/env python3
"""End-to-end tests of tandrel-desktop's tray icon in a real status area: XFCE's
panel holding only its status tray plugin, once light (the default look) and
once dark.

Each case starts the panel on a session bus of its own, started with the
test's XDG_CONFIG_HOME: the panel's settings daemon (xfconfd) is started by the
bus and reads its folders from the bus's environment. Then it checks that the
item registers, that the icon the panel draws stands out against the panel (a
WCAG contrast ratio of at least 3:1, the bar for graphics), both as the themed
symbolic icon and as the pixmap, and that real clicks work: a left click brings
the hidden window back, a right click draws the menu, and its last entry quits
with status 0. Run each test through isolated.sh.
"""

import collections
import os
import shutil
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_e2e  # noqa: E402
from app_e2e import close_request, visible_windows, wait_for  # noqa: E402

WCAG_GRAPHICS = 3.0
# An icon the panel draws is more than a few stray pixels.
GLYPH_PIXELS = 16

# The panel's own settings: one panel across the top of the screen, 30 pixels
# high, with the status tray as its only plugin.
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>{panels}
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>{panel}
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
# A solid dark colour. XFCE keeps the GTK theme's text colour on a colour of
# the user's choosing, so a dark panel also asks for the theme's dark variant,
# as XFCE's own default panel does; otherwise its text, and every symbolic
# icon, would stay dark on dark.
DARK_PANELS = """
    <property name="dark-mode" type="bool" value="true"/>"""
DARK_PANEL = """
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="0.13"/>
        <value type="double" value="0.13"/>
        <value type="double" value="0.15"/>
        <value type="double" value="1"/>
      </property>"""


def relative_luminance(colour):
    def linear(channel):
        value = channel / 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = (linear(channel) for channel in colour)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def contrast_ratio(first, second):
    lighter, darker = sorted((relative_luminance(first), relative_luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class Screenshot:
    """The RGB pixels of an area of the screen."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height
        pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
        data, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
        self.rows = [[tuple(data[row * stride + column * channels:row * stride + column * channels + 3])
                      for column in range(width)] for row in range(height)]

    def changed_from(self, other):
        """(x, y, colour) on the screen of each pixel that differs from `other`."""
        return [(self.x + column, self.y + row, colour) for row, line in enumerate(self.rows)
                for column, colour in enumerate(line) if colour != other.rows[row][column]]

    def most_common(self):
        return collections.Counter(colour for line in self.rows for colour in line).most_common(1)[0][0]


class Icon:
    """What the panel drew for the item: the pixels that changed when it came."""

    def __init__(self, pixels, background):
        self.pixels = pixels
        self.background = background
        self.ratios = [contrast_ratio(colour, background) for _, _, colour in pixels]

    def best_ratio(self):
        return max(self.ratios, default=1.0)

    def distinct_pixels(self):
        return sum(1 for ratio in self.ratios if ratio >= WCAG_GRAPHICS)

    def box(self):
        """Left, top, right and bottom of the area it covers (inclusive)."""
        xs = [x for x, _, _ in self.pixels]
        ys = [y for _, y, _ in self.pixels]
        return min(xs), min(ys), max(xs), max(ys)

    def centre(self):
        left, top, right, bottom = self.box()
        return (left + right) // 2, (top + bottom) // 2

    def size(self):
        left, top, right, bottom = self.box()
        return right - left + 1, bottom - top + 1

    def image(self):
        return sorted(self.pixels)


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout


def geometry(window):
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).splitlines() if "=" in line)
    return tuple(int(values.get(key, 0)) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def mapped_windows():
    """The ids of the top-level windows on screen (also override-redirect ones, such as menus)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
    shown = []
    for window in ids:
        state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "Map State: IsViewable" in state:
            shown.append(window)
    return shown


class PanelTrayTest(app_e2e.AppFixture):
    def session(self, dark):
        """The panel's settings, a session bus started with them, a window manager and the panel.
        Returns the environment the app needs to reach that bus."""
        env = app_e2e.private_environment(self.folder)
        channels = os.path.join(env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
            f.write(PANEL_CHANNEL.format(panels=DARK_PANELS if dark else "", panel=DARK_PANEL if dark else ""))

        bus = self.process(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        self.assertTrue(address, "the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        self.window_manager()
        self.panel_log = os.path.join(self.folder, "panel.stderr")
        with open(self.panel_log, "wb") as log:
            self.process(["xfce4-panel"], env=env, stdout=subprocess.DEVNULL, stderr=log)
        window = wait_for(self.panel_window)
        self.assertTrue(window, "the panel did not show")
        self.assertTrue(wait_for(lambda: self.watcher_items(env) is not None), "the panel's tray did not start")
        self.panel_area = geometry(window)
        return env

    def process(self, command, **options):
        """A process that the test's clean-up ends."""
        process = subprocess.Popen(command, **options)

        def stop():
            process.terminate()
            process.wait()
        self.cleanups.append(stop)
        return process

    def panel_window(self):
        """The widest visible panel window, or None."""
        windows = xdotool("search", "--onlyvisible", "--class", "xfce4-panel").split()
        shown = [(geometry(window), window) for window in windows]
        shown = [(g, window) for g, window in shown if g[2] > 100]
        return max(shown, key=lambda entry: entry[0][2])[1] if shown else None

    def watcher_items(self, env):
        """The items registered with the panel's StatusNotifierWatcher, or None while there is none."""
        result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                                 "--object-path", "/StatusNotifierWatcher", "--method",
                                 "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                                 "RegisteredStatusNotifierItems"], env=env, capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else None

    def panel_shot(self):
        return Screenshot(*self.panel_area)

    def settled_panel_shot(self):
        """A screenshot of the panel once two taken a moment apart agree."""
        def settled():
            first = self.panel_shot()
            time.sleep(0.3)
            second = self.panel_shot()
            return second if first.rows == second.rows else None
        shot = wait_for(settled)
        self.assertTrue(shot, "the panel kept changing")
        return shot

    def panel_report(self):
        with open(self.panel_log, encoding="utf-8", errors="replace") as log:
            return "the panel's standard error: " + log.read()

    def drawn_icon(self, empty, app):
        """The icon the panel drew for the app: what changed on the panel, within an icon's square."""
        self.assertTrue(wait_for(lambda: self.panel_shot().changed_from(empty)),
                        f"the panel drew no icon: {app.stderr_lines()}")
        icon = Icon(self.settled_panel_shot().changed_from(empty), empty.most_common())
        self.assertTrue(icon.pixels, "the icon went away")
        width, height = icon.size()
        self.assertTrue(width <= self.panel_area[3] and height <= self.panel_area[3],
                        f"more than an icon changed on the panel: {width} by {height} pixels")
        return icon

    def start_app(self, env, binary=None):
        app = self.app(binary=binary, base_url=self.fake.url,
                       environment={"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"]})
        prefix = f"org.kde.StatusNotifierItem-{app.process.pid}-"
        self.assertTrue(wait_for(lambda: prefix in (self.watcher_items(env) or "")),
                        f"the item did not register: {self.watcher_items(env)} {app.stderr_lines()}")
        return app

    def check_panel(self, dark):
        self.fake = self.service("--user-status", "401")
        env = self.session(dark)
        empty = self.settled_panel_shot()

        # A copy of the app without the folder of icon themes beside it names no
        # themed icon: the panel draws the pixmap.
        bare = os.path.join(self.folder, "bare")
        os.makedirs(bare)
        shutil.copy2(app_e2e.DESKTOP, bare)
        app = self.start_app(env, os.path.join(bare, os.path.basename(app_e2e.DESKTOP)))
        pixmap = self.drawn_icon(empty, app)
        print(f"pixmap: {pixmap.best_ratio():.2f}:1 against {pixmap.background}", file=sys.stderr)
        self.assertGreaterEqual(pixmap.best_ratio(), WCAG_GRAPHICS, "the pixmap does not stand out")
        self.assertGreaterEqual(pixmap.distinct_pixels(), GLYPH_PIXELS, "the pixmap does not stand out")
        app.stop()
        self.assertEqual(app.process.returncode, 0, app.stderr_lines())
        self.assertTrue(wait_for(lambda: not self.panel_shot().changed_from(empty)), self.panel_report())

        # The app as built names its symbolic icon, which the panel draws instead.
        app = self.start_app(env)
        themed = self.drawn_icon(empty, app)
        print(f"themed icon: {themed.best_ratio():.2f}:1 against {themed.background}", file=sys.stderr)
        self.assertGreaterEqual(themed.best_ratio(), WCAG_GRAPHICS, "the themed icon does not stand out")
        self.assertGreaterEqual(themed.distinct_pixels(), GLYPH_PIXELS, "the themed icon does not stand out")
        self.assertNotEqual(themed.image(), pixmap.image(), "the panel drew the pixmap, not the themed icon")

        # A real left click on the icon brings the hidden window back.
        self.assertTrue(wait_for(visible_windows), app.no_window_report())
        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "closing did not hide the window")
        x, y = themed.centre()
        xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.assertTrue(wait_for(visible_windows), "a left click on the icon did not bring the window back")

        # A right click draws the menu; its last entry quits.
        before = set(mapped_windows())
        xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        menus = wait_for(lambda: [w for w in mapped_windows() if w not in before and geometry(w)[3] > 40])
        self.assertTrue(menus, "a right click drew no menu")
        entries = self.menu_entries(menus[0])
        self.assertEqual(len(entries), 3, "the menu's entries (its separator draws no text)")
        xdotool("mousemove", "--sync", str(entries[-1][0]), str(entries[-1][1]), "click", "1")
        self.assertEqual(app.wait(), 0, app.stderr_lines())

    def menu_entries(self, menu):
        """The centre of each line of text the menu draws, top to bottom."""
        x, y, width, height = geometry(menu)

        def drawn():
            shot = Screenshot(x, y, width, height)
            return shot if len({colour for line in shot.rows for colour in line}) > 2 else None
        shot = wait_for(drawn)
        self.assertTrue(shot, "the menu is not drawn")
        background = shot.most_common()
        inked = [row for row, line in enumerate(shot.rows)
                 if any(contrast_ratio(colour, background) >= WCAG_GRAPHICS for colour in line[2:-2])]
        # Rows with text, in runs; a run is one entry's label.
        runs = []
        for row in inked:
            if runs and row <= runs[-1][1] + 3:
                runs[-1][1] = row
            else:
                runs.append([row, row])
        return [(x + width // 2, y + (first + last) // 2) for first, last in runs]

    def test_LightPanel(self):
        self.check_panel(dark=False)

    def test_DarkPanel(self):
        self.check_panel(dark=True)


if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
