#!/usr/bin/env python3
"""End-to-end tests of tandrel-desktop against the local fake service.

Run each test through isolated.sh (its own network namespace, display and
D-Bus session). The binaries come from TANDREL_DESKTOP and
TANDREL_FAILING_CONTEXT, the service from TANDREL_FAKE_SERVICE.

With TANDREL_TEST_DISPLAY=wayland the display is Weston's headless backend
(tests/support/with_display.sh): the helpers below then ask the compositor what
it shows, and send close requests the way the close shortcut does. What Wayland
lets no client do (read or set a window's position, drive another client with
xdotool) is skipped by name, with the reason.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

DESKTOP = os.environ.get("TANDREL_DESKTOP", "")
FAILING_CONTEXT = os.environ.get("TANDREL_FAILING_CONTEXT", "")
FAKE_SERVICE = os.environ.get("TANDREL_FAKE_SERVICE", "")
LOCAL_ORIGIN = "tandrel-app://localhost"
APP_ID = "com.tandrel.desktop"
SHOWN = "/test/shown"
PANIC_LINE = "the generated application context panicked during creation"
# The display the test runs on (tests/support/with_display.sh): X, Weston, or sway.
SWAY = os.environ.get("TANDREL_TEST_DISPLAY") == "sway"
WAYLAND = os.environ.get("TANDREL_TEST_DISPLAY") == "wayland" or SWAY
WAYLAND_PROTOCOL_LOG = os.environ.get("TANDREL_WAYLAND_PROTOCOL_LOG", "")
# Why a test, or a part of it, cannot run on Wayland.
NO_GLOBAL_POSITION = "Wayland lets no client read or set a window's position on the screen"
NO_XDOTOOL = "Wayland lets no client (xdotool) send another client keys or query its windows"
NO_FOCUS_ON_WESTON = ("Weston 10 offers no xdg-activation and its headless backend no seat, so no window ever has "
                      "the focus there")
# The height of GTK's own title bar (Adwaita, default font), which a window's
# geometry holds on a compositor that leaves decorations to the client (Weston).
CLIENT_SIDE_TITLE_BAR = 37
# What GTK prints in every process that opens a Wayland display without a seat
# (headless Weston has none): the test session's, not the app's.
SEATLESS_LINES = (re.compile(r"\(.*\): Gdk-CRITICAL \*\*: [0-9:.]+: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed"),
                  # The test session runs no desktop portal.
                  re.compile(r"\(.*\): Gdk-WARNING \*\*: [0-9:.]+: Failed to read portal settings: .*"))


def without_session_noise(lines):
    """The lines of a process's standard error, less what GTK says about the
    test's Wayland session (and the empty line GLib puts before each)."""
    if not WAYLAND:
        return lines
    kept = []
    for line in lines:
        if any(pattern.fullmatch(line) for pattern in SEATLESS_LINES):
            if kept and kept[-1] == "":
                kept.pop()
            continue
        kept.append(line)
    return kept


def wait_for(condition, timeout=60.0, interval=0.1):
    """Polls until condition() is truthy; returns its last value.

    The bound only stops a hung run: under the sanitizers, with other tests
    beside it, the first window can take many seconds.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def private_environment(folder, base_url=None):
    """The environment of an app whose home and XDG folders are under `folder`.
    The system's data folders stay (the app needs their GSettings schemas); the
    user's own desktop entry and defaults outrank theirs."""
    home = os.path.join(folder, "home")
    env = dict(os.environ)
    for name, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                      ("XDG_CONFIG_HOME", "config")):
        env[name] = os.path.join(home, sub)
        os.makedirs(env[name], exist_ok=True)
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        env.pop(name, None)
    env.pop("TANDREL_BASE_URL", None)
    if base_url is not None:
        env["TANDREL_BASE_URL"] = base_url
    return env


def instance_pid():
    """The process that owns the application's name on the session bus, or None."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus",
                             "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", APP_ID],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return int(result.stdout.strip().strip("(),").split()[-1])


def main_loop_answers():
    """Whether the app answers a call that its main loop dispatches (the list of
    its actions). The answer comes after the loop has handled what reached it
    before the call; an app whose loop has ended does not answer."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                             "/" + APP_ID.replace(".", "/"), "--method", "org.gtk.Actions.List", "--timeout", "60"],
                            capture_output=True, text=True)
    return result.returncode == 0


def json_lines(path):
    """The records of a log of one JSON record a line that another process is
    writing. What is still being written is left for the next read: a reader
    can see part of a write (the part before a page boundary, or, seen in
    runs of 30 tests at once, a line that is not yet whole), so the records end
    at the first line that is not one whole record."""
    records = []
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            for line in log:
                if not line.endswith("\n"):
                    break
                if line.strip():
                    try:
                        records.append(json.loads(line))
                    except json.JSONDecodeError:
                        break
    except FileNotFoundError:
        pass
    return records


class FakeService:
    def __init__(self, folder, *arguments):
        self.log_path = os.path.join(folder, "requests.jsonl")
        self.process = subprocess.Popen(
            [sys.executable, FAKE_SERVICE, "--port", "0", "--request-log", self.log_path, *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError("the fake service did not start: " + line)
        self.url = line.split()[-1]
        self.port = int(self.url.rsplit(":", 1)[1])

    def requests(self):
        return json_lines(self.log_path)

    def requests_for(self, path):
        return [r for r in self.requests() if r["path"] == path]

    def requests_for_prefix(self, prefix):
        return [r for r in self.requests() if r["path"].startswith(prefix)]

    def shown_pages(self):
        """The pages a window reported as loaded (fake service's --any-page), in order (path and query)."""
        return [urllib.parse.unquote(r["path"].split("?", 1)[1]) for r in self.requests()
                if r["path"].startswith(SHOWN + "?")]

    def page_requests(self):
        """The paths asked for, without the pages' reports."""
        return [r["path"] for r in self.requests() if not r["path"].startswith(SHOWN)]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()


class App:
    """The app, started with its home in `folder`; `wrapper` is a command the app
    is started through, `environment` what changes in its environment."""

    def __init__(self, folder, binary=None, base_url=None, without_display=False, wrapper=(), environment=None):
        self.stderr_path = os.path.join(folder, "app.stderr")
        env = private_environment(folder, base_url)
        if without_display:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        env.update(environment or {})
        self.stderr_file = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([*wrapper, binary or DESKTOP], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file)

    def stderr_lines(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return without_session_noise(f.read().splitlines())

    def blocked_lines(self):
        return [line for line in self.stderr_lines() if line.startswith("[nav-guard] blocked: ")]

    def running(self):
        return self.process.poll() is None

    def no_window_report(self):
        report = (f"no Tandrel window; app running: {self.running()} (status {self.process.poll()}), "
                  f"windows: {all_window_names()}, standard error: {self.stderr_lines()}")
        if self.running() and shutil.which("gdb"):
            # Where a hung start-up is stuck.
            try:
                stacks = subprocess.run(["gdb", "-batch", "-p", str(self.process.pid), "-ex", "thread apply all bt 30"],
                                        capture_output=True, text=True, timeout=40).stdout
            except subprocess.TimeoutExpired:
                stacks = "(gdb took too long)"
            report += "\nthreads:\n" + "\n".join(line for line in stacks.splitlines() if line.startswith(("#", "Thread")))
        return report

    def wait(self, timeout=30):
        return self.process.wait(timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr_file.close()


def weston_toplevels():
    """(surface id, title, app id) of each top-level window Weston shows now."""
    text = subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True).stdout
    return re.findall(r"role xdg_toplevel, PID \d+, surface ID (\d+), top-level window '(.*)' of (\S*),", text)


def wayland_requests():
    """(client, object, request, arguments) of each request in the compositor's protocol log."""
    with open(WAYLAND_PROTOCOL_LOG, encoding="utf-8", errors="replace") as f:
        return re.findall(r"\] client (\S+) rq (\S+)\.(\w+)\((.*)\)$", f.read(), re.M)


def wayland_toplevel_requests(app_id=APP_ID):
    """(request, arguments) sent by the top-level windows of the app's latest
    run and their xdg_surfaces, in order, as the compositor received them:
    set_app_id, set_window_geometry, set_maximized, set_fullscreen, ..."""
    requests = wayland_requests()
    created = {}  # (client, xdg_toplevel) -> (its xdg_surface, where the log creates it)
    latest = None  # the app's latest such toplevel
    for index, (client, target, request, arguments) in enumerate(requests):
        if request == "get_toplevel":
            created[(client, arguments.split("new id ", 1)[1])] = (target, index)
        elif request == "set_app_id" and arguments == json.dumps(app_id) and (client, target) in created:
            latest = (client, target)
    if latest is None:
        return []
    # GTK sends some states before the app id; object ids (and the client's
    # address) come back in later runs, so only what follows the toplevel's creation counts.
    surface, since = created[latest]
    ours = {latest, (latest[0], surface)}
    return [(request, arguments) for client, target, request, arguments in requests[since:]
            if (client, target) in ours]


def sway_windows():
    """(app id, title, focused) of each window sway shows now."""
    tree = json.loads(subprocess.run(["swaymsg", "--raw", "-t", "get_tree"], capture_output=True, text=True,
                                     check=True).stdout)
    found, pending = [], [tree]
    while pending:
        node = pending.pop()
        if "app_id" in node and node.get("visible"):
            found.append((node["app_id"], node.get("name"), node.get("focused", False)))
        pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return found


def focused_app():
    """The app id of the window that has the focus on sway, or None."""
    return next((app_id for app_id, _, focused in sway_windows() if focused), None)


def visible_windows(title="Tandrel"):
    if SWAY:
        return [app_id for app_id, shown_title, _ in sway_windows() if shown_title == title]
    if WAYLAND:
        return [surface for surface, shown_title, _ in weston_toplevels() if shown_title == title]
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True)
    return result.stdout.split()


def close_request(title="Tandrel"):
    """What closing the window sends: the window manager's close request on X11;
    on Wayland, where no client can close another's window, the app's close
    action, which its close shortcut (Ctrl+W) activates."""
    if WAYLAND:
        subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", "/" + APP_ID.replace(".", "/"),
                        "--method", "org.gtk.Actions.Activate", "close-window", "[]", "{}"], check=True,
                       capture_output=True)
        return
    subprocess.run(["wmctrl", "-c", title], check=True)


def all_window_names():
    """Every named window on the display, for failure messages."""
    if SWAY:
        return [shown_title for _, shown_title, _ in sway_windows()]
    if WAYLAND:
        return [shown_title for _, shown_title, _ in weston_toplevels()]
    ids = subprocess.run(["xdotool", "search", "--name", ""], capture_output=True, text=True).stdout.split()
    return [subprocess.run(["xdotool", "getwindowname", i], capture_output=True, text=True).stdout.strip()
            for i in ids]


def descendants_named(root, name):
    """The processes below `root` whose command line mentions `name`."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, pending = [], [root]
    while pending:
        for child in children.get(pending.pop(), []):
            pending.append(child)
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    if name.encode() in f.read():
                        found.append(child)
            except OSError:
                pass
    return found


def kill_processes(pids):
    """Kills each one that is still there. One may have ended by itself since it
    was listed: the start page's web process, once the service's page has a
    process of its own, or a sandbox program whose child went."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def web_processes(root):
    """WebKit's web processes below `root` (not the sandbox programs that start them)."""
    found = []
    for pid in descendants_named(root, "WebKitWebProcess"):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                program = f.read().split(b"\0", 1)[0]
        except OSError:
            continue
        if os.path.basename(program) == b"WebKitWebProcess":
            found.append(pid)
    return found


def ancestors(pid):
    """The processes above `pid`, nearest first."""
    chain = []
    while pid > 1:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            break
        chain.append(pid)
    return chain


def program_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def window_geometry(window):
    """The window's inner (width, height). On Wayland the compositor knows the
    window's geometry, which holds GTK's client-side title bar as well."""
    if WAYLAND:
        geometries = [arguments for request, arguments in wayland_toplevel_requests() if request == "set_window_geometry"]
        if not geometries:
            return 0, 0
        _, _, width, height = (int(value) for value in geometries[-1].split(", "))
        return width, height - CLIENT_SIDE_TITLE_BAR
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


class AppFixture(unittest.TestCase):
    """A private folder, and the processes a test starts, ended in reverse order."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tandrel-e2e-")
        self.cleanups = []

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def service(self, *arguments):
        service = FakeService(self.folder, *arguments)
        self.cleanups.append(service.stop)
        return service

    def app(self, **options):
        app = App(self.folder, **options)
        self.cleanups.append(app.stop)
        return app

    def window_manager(self):
        if WAYLAND:
            return  # the compositor manages the windows
        wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            wm.terminate()
            wm.wait()
        self.cleanups.append(stop)
        self.assertTrue(wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0),
                        "the window manager did not start")

    def hand_over(self, *links, environment=None):
        """A second invocation with the links; it hands them over and ends at once."""
        result = subprocess.run([DESKTOP, *links], env={**private_environment(self.folder), **(environment or {})},
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, without_session_noise(result.stderr.splitlines())), (0, []),
                         f"second invocation with {links}")


class AppTest(AppFixture):
    def session_request(self, service):
        return wait_for(lambda: service.requests_for("/api/v1/user"))

    def assert_session_request(self, service):
        requests = self.session_request(service)
        self.assertTrue(requests, "the start page asked no session of the base URL")
        request = requests[0]
        self.assertEqual(request["method"], "GET")
        self.assertEqual(request["headers"].get("Accept"), "application/json")
        self.assertEqual(request["headers"].get("Origin"), LOCAL_ORIGIN)

    # -- the start page under the real policy -------------------------------

    def test_SessionFoundGoesToTheDashboard(self):
        service = self.service("--user-status", "200")
        app = self.app(base_url=service.url)

        windows = wait_for(visible_windows)
        self.assertTrue(windows, app.no_window_report())
        self.assertEqual(window_geometry(windows[0]), (1400, 900))
        self.assert_session_request(service)
        self.assertTrue(wait_for(lambda: service.requests_for("/dashboard")), "the start page did not move on")
        self.assertEqual(app.blocked_lines(), [])
        self.assertTrue(app.running())

    def test_NoSessionStaysOnTheStartPage(self):
        service = self.service("--user-status", "401", "--any-page")
        app = self.app(base_url=service.url)

        self.assert_session_request(service)
        self.assertTrue(wait_for(lambda: instance_pid() == app.process.pid), "the app does not own its name")
        # Nothing else should follow the answer. A page that (wrongly) moved on
        # would do so at once on it, before a link handed over afterwards has
        # loaded its page; that page's report is the barrier. The wait also ends
        # on anything else.
        expected = ["/api/v1/user", "/after-the-answer"]
        self.hand_over("tandrel://open/after-the-answer")
        wait_for(lambda: service.shown_pages() or not set(service.page_requests()) <= set(expected))
        self.assertEqual(service.page_requests(), expected)
        self.assertEqual(service.shown_pages(), ["/after-the-answer"])
        self.assertTrue(app.running())
        self.assertTrue(visible_windows())

    # -- the navigation guard ------------------------------------------------

    def refused_page(self, page):
        service = self.service("--user-status", "200", "--dashboard-redirect", page)
        app = self.app(base_url=service.url)
        self.assert_session_request(service)
        self.assertTrue(wait_for(lambda: service.requests_for(page)), "the window never reached " + page)
        # The page pings this a moment after trying to leave; arriving, it shows
        # the page is still the one on screen.
        self.assertTrue(wait_for(lambda: service.requests_for("/test/still-here")), "the page did not stay")
        elsewhere = f"http://localhost:{service.port}/test/elsewhere"
        self.assertEqual(app.blocked_lines(), ["[nav-guard] blocked: " + elsewhere])
        self.assertEqual(service.requests_for("/test/elsewhere"), [])
        self.assertTrue(app.running())

    def test_FrameFromAnotherOriginIsRefused(self):
        self.refused_page("/test/frame-other-origin")

    def test_LinkToAnotherOriginIsRefused(self):
        self.refused_page("/test/link-other-origin")

    # -- the main window's close handling -------------------------------------

    def test_CloseHidesTheWindowAndTheAppKeepsRunning(self):
        self.window_manager()
        service = self.service("--user-status", "401")
        app = self.app(base_url=service.url)
        self.assertTrue(wait_for(visible_windows), app.no_window_report())

        close_request()
        self.assertTrue(wait_for(lambda: not visible_windows()), "the window is still shown")
        # The window is hidden, not destroyed, and the process goes on: the main
        # loop that handled the close still answers after it. (On Wayland a
        # hidden window has no surface the compositor could list.)
        if not WAYLAND:
            self.assertTrue(subprocess.run(["xdotool", "search", "--name", "^Tandrel$"], capture_output=True).stdout)
        self.assertTrue(main_loop_answers(), "closing the window ended the application")
        self.assertTrue(app.running())
        self.assertEqual(app.blocked_lines(), [])

    def test_HiddenWindowHidesThePageAndSlowsItsTimers(self):
        """A window hidden by a close request is unmapped, so WebKit treats its page
        as hidden; the longer it stays hidden, the less often the page's
        one-second clock runs. Shown again, the page is visible."""
        self.window_manager()
        service = self.service("--user-status", "200", "--dashboard-redirect", "/test/idle")
        app = self.app(base_url=service.url)

        def reports():
            """(visibility, clock updates so far, the page's clock in s) of each report of the idle page."""
            found = []
            for request in service.requests_for_prefix("/test/visibility?"):
                query = urllib.parse.parse_qs(request["path"].split("?", 1)[1], keep_blank_values=True)
                found.append((list(query)[0], int(query["ticks"][0]), int(query["at"][0]) / 1000))
            return found
        self.assertTrue(wait_for(lambda: [v for v, _, _ in reports()] == ["visible"]), app.no_window_report())
        self.assertTrue(wait_for(visible_windows), app.no_window_report())

        close_request()
        self.assertTrue(wait_for(lambda: len(reports()) == 2), service.requests())
        time.sleep(45)
        self.hand_over()
        self.assertTrue(wait_for(lambda: len(reports()) == 3), service.requests())
        (first, _, _), (hidden, ticks_at_hide, hidden_at), (shown, ticks_at_show, shown_at) = reports()
        self.assertEqual((first, hidden, shown), ("visible", "hidden", "visible"))
        # The page's own clock says how long it was hidden. Load only takes
        # updates away, never adds them, so the bound is a share of that time:
        # without the app's throttling WebKit let about one update in two
        # seconds through here (25 in 45 s), with it about one in four (12).
        hidden_for = shown_at - hidden_at
        updates = ticks_at_show - ticks_at_hide
        self.assertLessEqual(updates, hidden_for * 0.4,
                             f"the hidden page's clock kept its pace: {updates} updates in {hidden_for:.1f} s hidden")

    # -- a web process that dies ---------------------------------------------------

    def test_WebProcessCrashReloadsThenShowsTheStartPage(self):
        service = self.service("--user-status", "200")
        app = self.app(base_url=service.url)
        self.assertTrue(wait_for(lambda: service.requests_for("/dashboard")), app.no_window_report())

        def web_process():
            return wait_for(lambda: descendants_named(app.process.pid, "WebKitWebProcess"))

        # The first crash reloads the page it had.
        processes = web_process()
        self.assertTrue(processes, "no web process found")
        kill_processes(processes)
        self.assertTrue(wait_for(lambda: len(service.requests_for("/dashboard")) == 2), app.stderr_lines())
        self.assertIn('[shell] the page of window "main" crashed; reloading it', app.stderr_lines())

        # A second one within a minute goes back to the start page, which finds
        # the session again and moves on.
        processes = web_process()
        self.assertTrue(processes, "no web process after the reload")
        kill_processes(processes)
        self.assertTrue(wait_for(lambda: len(service.requests_for("/api/v1/user")) == 2), app.stderr_lines())
        self.assertTrue(wait_for(lambda: len(service.requests_for("/dashboard")) == 3), app.stderr_lines())
        self.assertIn('[shell] the page of window "main" crashed again; showing its start page', app.stderr_lines())
        self.assertTrue(app.running())

    # -- WebKit's sandbox ------------------------------------------------------

    def test_WebProcessRunsInTheSandbox(self):
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        private_file = os.path.join(home, "private-notes.txt")
        with open(private_file, "w") as f:
            f.write("not for web pages")
        service = self.service("--user-status", "200")
        app = self.app(base_url=service.url)
        self.assertTrue(wait_for(lambda: service.requests_for("/dashboard")), app.no_window_report())

        processes = wait_for(lambda: web_processes(app.process.pid))
        self.assertTrue(processes, "no web process found")
        app_root = f"/proc/{app.process.pid}/root"
        self.assertTrue(os.path.exists(app_root + private_file))
        for pid in processes:
            # Started by bubblewrap, in a mount namespace of its own.
            self.assertIn("/usr/bin/bwrap", [program_of(parent) for parent in ancestors(pid)])
            self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), os.readlink(f"/proc/{app.process.pid}/ns/mnt"))
            # Paths seen through its root are those of its own mounts: the system's
            # libraries are there, the home folder's files are not.
            root = f"/proc/{pid}/root"
            self.assertTrue(os.path.exists(root + "/usr/lib"))
            self.assertFalse(os.path.exists(root + private_file), f"web process {pid} sees {private_file}")
        self.assertTrue(app.running())

    def test_SandboxThatCannotStartEndsWith101(self):
        """No page is shown outside the sandbox: each way it cannot start ends the
        app before any window, with one line naming the cause and the fix."""
        here = os.path.dirname(os.path.abspath(__file__))
        without_file = os.path.join(here, "without_file.sh")
        prefix = "error while running the application: the web sandbox cannot start: "
        user = 4242
        gone = os.path.join(self.folder, "gone")
        cases = [
            ("without bubblewrap", [without_file, "/usr/bin/bwrap"], {},
             prefix + "/usr/bin/bwrap is missing; install bubblewrap"),
            ("without the D-Bus proxy", [without_file, "/usr/bin/xdg-dbus-proxy"], {},
             prefix + "/usr/bin/xdg-dbus-proxy is missing; install xdg-dbus-proxy"),
            ("with the session bus in a folder that is gone", [], {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={gone}/bus"},
             prefix + f"the session bus's folder {gone} does not exist (DBUS_SESSION_BUS_ADDRESS); "
             "start the app in a desktop session"),
            ("switched off", [], {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"},
             prefix + "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS turns it off; unset it, pages are only shown in the sandbox"),
            ("without user namespaces", [os.path.join(here, "without_user_namespaces.sh"), str(user)],
             {"XAUTHORITY": os.path.join(self.folder, "Xauthority")},
             prefix + "bubblewrap cannot make its namespaces (bwrap: Creating new namespace failed: nesting depth or "
             "/proc/sys/user/max_*_namespaces exceeded (ENOSPC)); enable unprivileged user namespaces: "
             "sysctl -w user.max_user_namespaces=16384"),
        ]
        # The unprivileged user needs the display's key and a home of its own;
        # on Wayland a runtime folder of its own and the compositor's socket.
        if os.environ.get("XAUTHORITY"):
            shutil.copy(os.environ["XAUTHORITY"], os.path.join(self.folder, "Xauthority"))
        if WAYLAND:
            runtime = os.path.join(self.folder, "runtime")
            os.makedirs(runtime, mode=0o700)
            cases[-1][2].update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=self.socket_for_everyone())
        private_environment(self.folder)
        for parent, folders, files in os.walk(self.folder):
            for entry in [parent] + [os.path.join(parent, f) for f in folders + files]:
                os.chown(entry, user, user)
        for name, wrapper, environment, line in cases:
            with self.subTest(name):
                app = self.app(wrapper=wrapper, environment=environment)
                self.assertEqual(app.wait(60), 101, app.stderr_lines())
                self.assertEqual(app.stderr_lines(), [line])
                self.assertEqual(visible_windows(), [])

    def socket_for_everyone(self):
        """The compositor's socket, which every user may use until the test ends."""
        runtime = os.environ["XDG_RUNTIME_DIR"]
        socket = os.path.join(runtime, os.environ["WAYLAND_DISPLAY"])
        modes = [(path, os.stat(path).st_mode & 0o7777) for path in (runtime, socket)]
        os.chmod(runtime, 0o711)
        os.chmod(socket, 0o777)
        self.cleanups.append(lambda: [os.chmod(path, mode) for path, mode in modes])
        return socket

    # -- fatal start-up errors -------------------------------------------------

    def test_FailingContextBuilderEndsWith101(self):
        app = self.app(binary=FAILING_CONTEXT)
        self.assertEqual(app.wait(), 101)
        self.assertEqual(app.stderr_lines(), [PANIC_LINE])
        self.assertEqual(visible_windows(), [])

    def test_MissingDisplayIsAOneLineError(self):
        app = self.app(without_display=True)
        self.assertEqual(app.wait(), 101)
        self.assertEqual(app.stderr_lines(), ["error while running the application: cannot open display"])

    # -- bad input ---------------------------------------------------------------

    def test_UnusableBaseUrlsStillStart(self):
        """An empty, a malformed and a space-padded base URL each start the app on the
        start page. None of them admits the service: the page's policy does not let
        its session check through, so the service hears nothing and the guard has
        nothing to refuse."""
        service = self.service("--user-status", "200")
        for base_url in ("", "not a url", f" {service.url} "):
            with self.subTest(base_url=base_url):
                app = self.app(base_url=base_url)
                self.assertTrue(wait_for(visible_windows), app.no_window_report())
                # With the service's own URL the session check arrives within a
                # second or two of the window (test_SessionFoundGoesToTheDashboard);
                # here nothing may arrive in a generous while.
                self.assertFalse(wait_for(service.requests, timeout=5), service.requests())
                self.assertTrue(app.running(), app.stderr_lines())
                app.stop()
                self.assertEqual(app.process.returncode, 0, app.stderr_lines())
                self.assertEqual([line for line in app.stderr_lines() if not line.startswith("[updater]")], [])
                self.assertTrue(wait_for(lambda: not visible_windows()))

if __name__ == "__main__":
    outcome = unittest.main(exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
