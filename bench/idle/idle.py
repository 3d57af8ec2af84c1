#!/usr/bin/env python3
"""What the app costs while it sits on an idle service page: shown, minimised,
and hidden by a close request; beside MiniBrowser and Chromium --app, shown and
minimised, on the same page. Run through bench/idle/compare.sh, which gives it
an X server, a window manager's display, a D-Bus session and a network of its own.

For each program and state, after a settling time, over a fixed interval:
  CPU time per minute of the whole process tree (/proc/PID/task/*/schedstat),
  wake-ups per second, counted as the context switches of every thread
  (/proc/PID/task/*/status), of the UI process and of the whole tree,
  the tree's PSS at the end of the interval.
The hidden state is measured twice: right after the window was hidden, and in
the last interval before a longer hidden time is over (`hidden-late`), whose
memory is compared with the shown state's.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "bench", "support"))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import process_tree  # noqa: E402
import app_e2e  # noqa: E402
from app_e2e import FakeService, private_environment, wait_for  # noqa: E402
from tray_e2e import Watcher  # noqa: E402

PEERS = ("minibrowser", "minibrowser-same", "chromium")
# The app with one of its WebKit settings left at WebKit's default.
WITHOUT = "app-without-"


def is_app(name):
    return name == "app" or name.startswith(WITHOUT)
IDLE_PAGE = "/test/idle"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def visible_windows_of(pid):
    return run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()


class Program:
    """One program on the idle page, started with a home of its own."""

    def __init__(self, name, folder, service, build):
        self.name = name
        self.folder = os.path.join(folder, name)
        os.makedirs(self.folder)
        env = private_environment(self.folder)
        page = service.url + IDLE_PAGE
        if is_app(name):
            # The start page finds a session and opens the dashboard, which the
            # service sends on to the idle page: a service page like any other.
            if name == "app":
                command = [os.path.join(build, "desktop", "tandrel-desktop")]
            else:
                command = [os.path.join(build, "bench", "startup", "app_without_setting"), name[len(WITHOUT):]]
            env["TANDREL_BASE_URL"] = service.url
        else:
            command = run(os.path.join(root, "bench", "support", "peers.sh"), name, page,
                          os.path.join(self.folder, "profile")).splitlines()
        self.stderr = open(os.path.join(self.folder, "stderr"), "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        self.window = None

    @property
    def pid(self):
        return self.process.pid

    def wait_until_shown(self):
        if is_app(self.name):
            windows = wait_for(lambda: app_e2e.visible_windows(), timeout=120)
        else:
            windows = wait_for(lambda: visible_windows_of(self.pid), timeout=120)
        if not windows:
            raise RuntimeError(f"{self.name} showed no window")
        self.window = windows[0]

    def minimise(self):
        subprocess.run(["xdotool", "windowminimize", "--sync", self.window], check=True)

    def restore(self):
        subprocess.run(["wmctrl", "-i", "-a", self.window], check=True)
        wait_for(lambda: self.window in run("xdotool", "search", "--onlyvisible", "--pid", str(self.pid)).split()
                 or self.window in app_e2e.visible_windows(), timeout=30)

    def hide(self):
        """The close request a window manager sends when the user closes the window."""
        subprocess.run(["wmctrl", "-i", "-c", self.window], check=True)
        if not wait_for(lambda: self.window not in app_e2e.visible_windows(), timeout=30):
            raise RuntimeError("the close request did not hide the window")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()


class Measurement:
    def __init__(self, program, state, seconds):
        before = process_tree.Sample(program.pid)
        time.sleep(seconds)
        after = process_tree.Sample(program.pid)
        cpu, switches = after.since(before)
        _, ui_switches = after.since(before, of=[program.pid])
        self.program, self.state = program.name, state
        self.cpu_ms_per_minute = cpu * 1000 * 60 / seconds
        self.cpu_percent = cpu * 100 / seconds
        self.tree_wakeups = switches / seconds
        self.ui_wakeups = ui_switches / seconds
        self.pss_kb = process_tree.tree_pss_kb(program.pid)
        self.own_kb = process_tree.tree_own_kb(program.pid)
        self.processes = len(after.threads)
        self.threads = after.by_thread(before)

    def line(self):
        return (f"{self.program:40} {self.state:10} {self.cpu_ms_per_minute:10.0f} {self.cpu_percent:8.3f} "
                f"{self.ui_wakeups:9.2f} {self.tree_wakeups:10.2f} {self.pss_kb / 1024:8.1f} {self.own_kb / 1024:8.1f} "
                f"{self.processes:5}")


HEADER = (f"{'program':40} {'state':10} {'cpu_ms/min':>10} {'cpu_%':>8} {'ui_wake/s':>9} {'tree_wake/s':>10} "
          f"{'pss_MB':>8} {'own_MB':>8} {'procs':>5}")


def print_busiest_threads(measurement, seconds, most=8):
    """What woke the hidden tree: the threads with the most context switches."""
    for process, thread, cpu, switches in measurement.threads[:most]:
        if switches:
            print(f"    {process:16} {thread:16} {switches / seconds:6.2f} wake-ups/s {cpu * 60000 / seconds:7.1f} ms/min",
                  flush=True)


def measure_program(name, options, folder, service):
    """The measurements of one program, in the order: shown, minimised, and for
    the app hidden and hidden-late."""
    program = Program(name, folder, service, options.build)
    results = []
    try:
        program.wait_until_shown()
        if is_app(name) and not wait_for(lambda: service.requests_for(IDLE_PAGE), timeout=120):
            raise RuntimeError("the app did not reach the idle page")

        def measure(state, settle=True):
            time.sleep(options.settle if settle else 0)
            results.append(Measurement(program, state, options.seconds))
            print(results[-1].line(), flush=True)
            if is_app(name) and state.startswith("hidden"):
                print_busiest_threads(results[-1], options.seconds)

        measure("shown")
        program.minimise()
        measure("minimised")
        if is_app(name):
            program.restore()
            time.sleep(options.settle)
            program.hide()
            hidden_at = time.monotonic()
            measure("hidden")
            # Again at the end of the long hidden time, and the memory then.
            time.sleep(max(0.0, hidden_at + options.hidden_minutes * 60 - options.seconds - time.monotonic()))
            measure("hidden-late", settle=False)
    finally:
        program.stop()
    return results


def ratio(a, b):
    return f"{a / b:.2f}" if b else "n/a"


def report(rounds, options):
    """Medians over the rounds, then the goals."""
    def median_of(program, state, field):
        values = [getattr(m, field) for r in rounds for m in r.get(program, []) if m.state == state]
        return statistics.median(values) if values else None

    print(f"\nMedians of {len(rounds)} round(s), {options.seconds:g} s an interval after {options.settle:g} s settling:")
    print(HEADER)
    for program in options.programs:
        for state in ("shown", "minimised", "hidden", "hidden-late"):
            cpu = median_of(program, state, "cpu_ms_per_minute")
            if cpu is None:
                continue
            print(f"{program:40} {state:10} {cpu:10.0f} {median_of(program, state, 'cpu_percent'):8.3f} "
                  f"{median_of(program, state, 'ui_wakeups'):9.2f} {median_of(program, state, 'tree_wakeups'):10.2f} "
                  f"{median_of(program, state, 'pss_kb') / 1024:8.1f} {median_of(program, state, 'own_kb') / 1024:8.1f}")
    peers = [p for p in options.programs if p in PEERS]
    for app in (p for p in options.programs if is_app(p)):
        ui = median_of(app, "hidden", "ui_wakeups")
        cpu = median_of(app, "hidden", "cpu_percent")
        late_ui = median_of(app, "hidden-late", "ui_wakeups")
        late_cpu = median_of(app, "hidden-late", "cpu_percent")
        shown_pss = median_of(app, "shown", "pss_kb")
        shown_own = median_of(app, "shown", "own_kb")
        late_pss = median_of(app, "hidden-late", "pss_kb")
        late_own = median_of(app, "hidden-late", "own_kb")
        print(f"\nGoals while hidden, {app}:")
        print(f"  UI process wake-ups:   {ui:.2f}/s at first, {late_ui:.2f}/s after {options.hidden_minutes:g} minutes"
              " (goal: <= 1)")
        print(f"  whole tree CPU:        {cpu:.3f} % of one core at first, {late_cpu:.3f} % after"
              f" {options.hidden_minutes:g} minutes (goal: <= 0.1 %)")
        print(f"  tree PSS after {options.hidden_minutes:g} hidden minutes / shown: {ratio(late_pss, shown_pss)}"
              f" ({late_pss / 1024:.1f} / {shown_pss / 1024:.1f} MB; goal: <= 1.00)")
        print(f"  tree's own memory, the same:   {ratio(late_own, shown_own)}"
              f" ({late_own / 1024:.1f} / {shown_own / 1024:.1f} MB; PSS drops while other WebKit programs run)")
        if peers:
            print(f"  {app} hidden / each peer minimised (and shown):")
        for peer in peers:
            print(f"    {peer:17} CPU {ratio(cpu, median_of(peer, 'minimised', 'cpu_percent'))}"
                  f" ({ratio(cpu, median_of(peer, 'shown', 'cpu_percent'))}),"
                  f" UI wake-ups {ratio(ui, median_of(peer, 'minimised', 'ui_wakeups'))}"
                  f" ({ratio(ui, median_of(peer, 'shown', 'ui_wakeups'))}),"
                  f" tree PSS {ratio(median_of(app, 'hidden', 'pss_kb'), median_of(peer, 'minimised', 'pss_kb'))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=60, help="length of each measured interval")
    parser.add_argument("--settle", type=float, default=10, help="wait this long after each change of state")
    parser.add_argument("--hidden-minutes", type=float, default=10, help="when the hidden tree's PSS is read")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("programs", nargs="*",
                        default=["app", WITHOUT + "hidden-page-timer-throttling", WITHOUT + "memory-warnings", *PEERS])
    options = parser.parse_args()
    # Stopped from outside, it still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    folder = tempfile.mkdtemp(prefix="tandrel-idle-")
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The tray's host, as on a desktop: the app's item registers with it.
    watcher = Watcher()
    service = FakeService(folder, "--user-status", "200", "--dashboard-redirect", IDLE_PAGE)
    try:
        if not wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0):
            raise RuntimeError("the window manager did not start")
        print(HEADER, flush=True)
        rounds = []
        for _ in range(options.rounds):
            rounds.append({name: measure_program(name, options, folder, service) for name in options.programs})
        report(rounds, options)
    finally:
        service.stop()
        watcher.stop()
        wm.terminate()
        wm.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
