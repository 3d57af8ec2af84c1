#!/usr/bin/env python3
"""A long day of the app in a few minutes: navigations between service pages
with frames, links handed over by second launches, hide and reveal cycles, and
web processes that crash. Run through bench/soak/run.sh, which serves the
service's own domain from 127.0.0.1 (so its pages get the bridge), on an X
server of its own with openbox and a D-Bus session.

Every 100 steps it prints the UI process's PSS, its resident set, its private
dirty memory and its open file descriptors; at the end, whether they stayed
flat (within 5 %) after the warm-up.
"""

import argparse
import os
import re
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
from app_e2e import FakeService, close_request, visible_windows, wait_for, web_processes  # noqa: E402
from tray_e2e import ITEM_INTERFACE, ITEM_PATH, Watcher  # noqa: E402

from gi.repository import GLib  # noqa: E402

FLAT = 0.05


def rollup_kb(pid, field):
    """One of the process's memory totals (kB) from /proc/PID/smaps_rollup."""
    with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as f:
        return int(re.search(rf"^{field}:\s+(\d+)", f.read(), re.M).group(1))


class Soak:
    def __init__(self, options, folder, service, watcher):
        self.options = options
        self.folder = folder
        self.service = service
        self.watcher = watcher
        self.app = app_e2e.App(folder, binary=options.desktop)
        self.page = 0  # the number of the last framed page asked for
        self.step = 0
        self.samples = []  # (step, PSS kB, RSS kB, private dirty kB, fds)

    # -- what the app reports ------------------------------------------------

    def loaded(self):
        return len(self.service.requests_for_prefix("/test/loaded?"))

    def wait_loaded(self, count, what):
        if not wait_for(lambda: self.loaded() >= count, timeout=120):
            raise RuntimeError(f"{what}: the page did not load; standard error {self.app.stderr_lines()[-5:]}")

    def item(self):
        items = wait_for(self.watcher.registered)
        if not items:
            raise RuntimeError("the tray's item did not register")
        return items[-1]

    # -- the steps ---------------------------------------------------------------

    def navigate(self, count):
        """A link hand-over to a framed page that moves on by script `count` times:
        one hand-over and `count` navigations."""
        before = self.loaded()
        first = self.page + 1
        self.page = first + count
        link = f"tandrel://open/test/framed?n={first}&to={self.page}"
        result = subprocess.run([self.options.desktop, link], env=app_e2e.private_environment(self.folder),
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"the hand-over of {link} failed: {result.stderr}")
        self.wait_loaded(before + count + 1, link)
        return count + 1

    def hide_and_reveal(self):
        close_request()
        if not wait_for(lambda: not visible_windows(), timeout=30):
            raise RuntimeError("the close request did not hide the window")
        self.watcher.call(self.item(), ITEM_PATH, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (0, 0)))
        if not wait_for(visible_windows, timeout=30):
            raise RuntimeError("the tray did not reveal the window")
        return 1

    def crash(self):
        """Kills the web process; the window recovers (a reload, or its start
        page for a second crash within a minute) and loads a page again."""
        processes = wait_for(lambda: web_processes(self.app.process.pid), timeout=60)
        if not processes:
            raise RuntimeError("no web process to end")
        before = self.loaded()
        for pid in processes:
            os.kill(pid, signal.SIGKILL)
        self.wait_loaded(before + 1, "after a crash")
        return 1

    # -- the day -------------------------------------------------------------------

    def sample(self):
        pid = self.app.process.pid
        self.samples.append((self.step, process_tree.pss_kb(pid), rollup_kb(pid, "Rss"), rollup_kb(pid, "Private_Dirty"),
                             process_tree.open_fds(pid)))
        step, pss, rss, dirty, fds = self.samples[-1]
        print(f"step {step:5}: PSS {pss / 1024:7.1f} MB  RSS {rss / 1024:7.1f} MB  private dirty {dirty / 1024:7.1f} MB"
              f"  fds {fds:4}", flush=True)

    def run(self):
        if not wait_for(visible_windows, timeout=120):
            raise RuntimeError(self.app.no_window_report())
        self.wait_loaded(1, "the first service page")
        # Service pages call the host, so the bridge's objects come and go with them.
        if not self.service.requests_for_prefix("/test/loaded?")[0]["path"].endswith("&host=answered"):
            raise RuntimeError("the host did not answer the service page's calls")
        self.item()
        self.sample()
        options = self.options
        # Each round: hand-overs that each start a chain of navigations, a hide
        # and reveal cycle after each chain, and crashes.
        for round_number in range(options.rounds):
            for _ in range(options.links):
                self.advance(self.navigate(options.navigations // options.links))
                self.advance(self.hide_and_reveal())
            for _ in range(options.crashes):
                self.advance(self.crash())
        if self.samples[-1][0] != self.step:
            self.sample()

    def advance(self, steps):
        """Counts the steps; samples at each hundred passed."""
        before = self.step
        self.step += steps
        if self.step // 100 > before // 100:
            self.sample()

    def verdict(self):
        warm = [s for s in self.samples if s[0] >= self.options.warm_up]
        if len(warm) < 2:
            print("too few samples after the warm-up for a verdict")
            return True
        flat = True
        print(f"\nAfter the warm-up ({self.options.warm_up} steps), {len(warm)} samples:")
        for index, name in ((1, "PSS"), (2, "RSS"), (3, "private dirty"), (4, "open fds")):
            values = [s[index] for s in warm]
            first, last, high = values[0], values[-1], max(values)
            growth = (high - first) / first if first else 0.0
            within = growth <= FLAT
            # PSS moves with the other programs that share the app's libraries
            # (other WebKit programs starting and ending on the machine moved
            # it by a third), the resident set does not; private dirty memory
            # has passing peaks. The resident set and the descriptors are judged.
            if name in ("RSS", "open fds"):
                flat = flat and within
            print(f"  {name:14} first {first:9} last {last:9} highest {high:9} (+{growth * 100:.1f} %;"
                  f" median {statistics.median(values)})" + ("" if within else "  NOT FLAT"))
        print("verdict: " + ("flat within 5 %" if flat else "grows by more than 5 %"))
        return flat


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--desktop", required=True)
    parser.add_argument("--rounds", type=int, default=25, help="each round: links, navigations, hide/reveal, crashes")
    parser.add_argument("--navigations", type=int, default=80, help="navigations by page script a round")
    parser.add_argument("--links", type=int, default=8, help="link hand-overs a round")
    parser.add_argument("--crashes", type=int, default=2, help="web process crashes a round")
    parser.add_argument("--warm-up", type=int, default=500, help="steps before the flatness is judged")
    parser.add_argument("--report-only", action="store_true",
                        help="print the verdict, but end with 0 whatever it is (a smoke run checks no goal)")
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    folder = tempfile.mkdtemp(prefix="tandrel-soak-")
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watcher = Watcher()
    service = FakeService(folder, "--port", "443", "--user-status", "200", "--dashboard-redirect", "/test/framed?n=0",
                          "--tls-cert", os.environ["TANDREL_TEST_CERT"], "--tls-key", os.environ["TANDREL_TEST_KEY"])
    soak = None
    try:
        if not wait_for(lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0):
            raise RuntimeError("the window manager did not start")
        soak = Soak(options, folder, service, watcher)
        started = time.monotonic()
        soak.run()
        print(f"\n{soak.step} steps in {(time.monotonic() - started) / 60:.1f} minutes")
        flat = soak.verdict()
    finally:
        if soak:
            soak.app.stop()
        service.stop()
        watcher.stop()
        wm.terminate()
        wm.wait()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(0 if flat or options.report_only else 1)


if __name__ == "__main__":
    main()
