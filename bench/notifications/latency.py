#!/usr/bin/env python3
"""From `new Notification()` in a service page to the notification server's
Notify call. Run through bench/notifications/run.sh.

The page (tools/fake_service/notifications.js, command "time") notes the time
just before it makes each notification, on the same clock as the server's
record of each call (the epoch, as both run on this machine). Notifications go
one at a time, each after the one before has arrived and spaced out beyond the
app's bound of a few a second, so none is dropped and none waits for another.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import app_e2e  # noqa: E402
from app_e2e import FakeService, wait_for  # noqa: E402
from notifications_e2e import PER_SECOND, NotificationServer, post_command  # noqa: E402

GOAL_MS = 50


def page_times(service):
    times = []
    for request in service.requests_for_prefix("/test/notification-time?"):
        query = urllib.parse.parse_qs(request["path"].split("?", 1)[1])
        times.append(float(query["at"][0]) / 1000)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100, help="notifications to time (default 100)")
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="tandrel-notification-bench-")
    stops = []
    try:
        server = NotificationServer(folder)
        stops.append(server.stop)
        service = FakeService(folder, "--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"],
                              "--tls-key", os.environ["TANDREL_TEST_KEY"], "--user-status", "200",
                              "--dashboard-redirect", "/test/notifications")
        stops.append(service.stop)
        app = app_e2e.App(folder)
        stops.append(app.stop)
        domain = os.environ["TANDREL_SERVICE_DOMAIN"]
        if not wait_for(lambda: service.requests_for_prefix("/test/notification-state?"), timeout=120):
            sys.exit(f"the notification page did not load: {app.stderr_lines()}")

        spacing = 1.0 / PER_SECOND + 0.05
        for i in range(options.count):
            started = time.monotonic()
            post_command(f"https://{domain}", {"do": "time", "title": f"Timed {i}"})
            if not wait_for(lambda: len(server.notified()) > i and len(page_times(service)) > i, timeout=60):
                sys.exit(f"notification {i} did not arrive: {app.stderr_lines()}")
            time.sleep(max(0.0, spacing - (time.monotonic() - started)))

        arrived = server.notify_times()
        made = page_times(service)
        latencies = sorted((at - start) * 1000 for start, at in zip(made, arrived))
        dropped = [line for line in app.stderr_lines() if "too fast" in line]
        median = statistics.median(latencies)
        print(f"{len(latencies)} notifications, new Notification() to Notify, ms:")
        print(f"  median {median:.1f}  p10 {latencies[len(latencies) // 10]:.1f}  "
              f"p90 {latencies[len(latencies) * 9 // 10]:.1f}  min {latencies[0]:.1f}  max {latencies[-1]:.1f}")
        print(f"  goal: median under {GOAL_MS} ms: {'met' if median < GOAL_MS else 'NOT MET'}"
              + (f"; {len(dropped)} drop lines (spacing too tight)" if dropped else ""))
    finally:
        for stop in reversed(stops):
            stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
