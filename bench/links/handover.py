#!/usr/bin/env python3
"""Times link hand-overs to running programs; compare.sh runs it on its own display.

    handover.py APP ENTRY RUNS chromium|stand-in

For each way of opening a link, starts the receiving program once, then RUNS
times starts the opener and takes the time until the fake service logs the
request of that run's page (the service's clock is this machine's). Prints the
median, minimum and maximum of each, and the ratios. The browser opening http
links is Chromium, or a stand-in handler that only fetches the URL.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TANDREL_FAKE_SERVICE", os.path.join(ROOT, "tools", "fake_service", "fake_service.py"))
from app_e2e import FakeService, wait_for  # noqa: E402


def private_environment(home):
    env = dict(os.environ)
    # The system's data folders stay (GSettings schemas); the user's defaults outrank theirs.
    for name, sub in (("HOME", ""), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                      ("XDG_CONFIG_HOME", "config")):
        env[name] = os.path.join(home, sub)
        os.makedirs(env[name], exist_ok=True)
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER"):
        env.pop(name, None)
    return env


def install_entry(env, name, text, mime_type):
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, name), "w", encoding="utf-8") as f:
        f.write(text)
    subprocess.run(["update-desktop-database", applications], check=True, env=env)
    subprocess.run(["xdg-mime", "default", name, mime_type], check=True, env=env)


def quoted(path):
    """A program or argument for an Exec key; bare where it can be, which xdg-open
    outside a known desktop needs."""
    if not any(c in path for c in " \t\"'\\><~|&;$*?#()`"):
        return path
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace("\\", "\\\\") + '"'


def time_opens(service, opener, url_for, label, runs):
    """Seconds from starting opener(url) to the service's log of that URL's path."""
    times = []
    for run in range(runs):
        path = f"/bench/{label}/{run}"
        start = time.time()
        opener(url_for(path))
        logged = wait_for(lambda: [r["time"] for r in service.requests_for(path)], timeout=30, interval=0.002)
        if not logged:
            raise RuntimeError(f"{label}: the service never saw {path}")
        times.append(logged[0] - start)
        time.sleep(0.3)  # let the page settle before the next run
    return times


def run_quietly(*command, env):
    subprocess.run(list(command), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def main():
    app, entry_path, runs, browser = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    work = tempfile.mkdtemp(prefix="tandrel-links-bench-")
    started = []
    try:
        service = FakeService(work, "--user-status", "401", "--any-page")
        started.append(service.stop)
        env = private_environment(os.path.join(work, "home"))

        with open(entry_path, encoding="utf-8") as f:
            entry = f.read().replace("\nExec=tandrel-desktop ", f"\nExec={quoted(app)} ")
        install_entry(env, os.path.basename(entry_path), entry, "x-scheme-handler/tandrel")

        app_env = dict(env, TANDREL_BASE_URL=service.url)
        running = subprocess.Popen([app], env=app_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(lambda: (running.terminate(), running.wait()))
        if not wait_for(lambda: service.requests_for("/api/v1/user"), timeout=60):
            raise RuntimeError("the app did not start")
        time.sleep(1)

        results = {}
        link = lambda path: "tandrel://open" + path  # noqa: E731
        results["app, second invocation"] = time_opens(
            service, lambda url: run_quietly(app, url, env=env), link, "app", runs)
        results["app, xdg-open"] = time_opens(
            service, lambda url: run_quietly("xdg-open", url, env=env), link, "app-xdg-open", runs)

        page = lambda path: service.url + path  # noqa: E731
        chromium = shutil.which("chromium") if browser == "chromium" else None
        if chromium:
            profile = os.path.join(work, "chromium")
            flags = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--user-data-dir=" + profile]
            install_entry(env, "chromium-bench.desktop",
                          "[Desktop Entry]\nType=Application\nName=Chromium (benchmark)\n"
                          f"Exec={' '.join(quoted(word) for word in [chromium, *flags])} %U\n"
                          "MimeType=x-scheme-handler/http;\n",
                          "x-scheme-handler/http")
            browser = subprocess.Popen([chromium, *flags, service.url + "/bench/start"],
                                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started.append(lambda: (browser.terminate(), browser.wait()))
            if not wait_for(lambda: service.requests_for("/bench/start"), timeout=60):
                raise RuntimeError("Chromium did not start")
            time.sleep(2)
            results["Chromium, xdg-open"] = time_opens(
                service, lambda url: run_quietly("xdg-open", url, env=env), page, "chromium", runs)
            browser_label = "Chromium, xdg-open"
        else:
            # No browser: a handler that only fetches the URL, so the figure is
            # the desktop's own launching cost, a lower bound for any browser.
            install_entry(env, "fetch-bench.desktop",
                          "[Desktop Entry]\nType=Application\nName=Fetch (benchmark)\n"
                          f"Exec={quoted(sys.executable)} -c \"import sys, urllib.request; "
                          "urllib.request.urlopen(sys.argv[1]).read()\" %u\nMimeType=x-scheme-handler/http;\n",
                          "x-scheme-handler/http")
            results["stand-in fetcher, gio open"] = time_opens(
                service, lambda url: run_quietly("gio", "open", url, env=env), page, "stand-in", runs)
            browser_label = "stand-in fetcher, gio open"

        print(f"{'way':32} {'median_ms':>10} {'min_ms':>8} {'max_ms':>8}   ({runs} runs)")
        for label, times in results.items():
            ms = [t * 1000 for t in times]
            print(f"{label:32} {statistics.median(ms):10.1f} {min(ms):8.1f} {max(ms):8.1f}")
        app_median = statistics.median(results["app, second invocation"])
        browser_median = statistics.median(results[browser_label])
        print(f"\nsecond invocation / {browser_label}: {app_median / browser_median:.2f} (goal: well under 1)")
        xdg_median = statistics.median(results["app, xdg-open"])
        print(f"app via xdg-open / {browser_label}: {xdg_median / browser_median:.2f}")
    finally:
        for stop in reversed(started):
            stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
