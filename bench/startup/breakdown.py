"""Turns the records of bench/startup/breakdown.sh into one table: each step of
the app's start, in milliseconds since its exec, as the median over the runs.

    breakdown.py RUNS EVENTS JOURNAL

RUNS: "run N start T" lines (CLOCK_MONOTONIC seconds), each followed by the
first-paint probe's result line. EVENTS: `perf script -F comm,pid,tid,time,event`.
JOURNAL: journal_stand_in.py's lines.
"""
import re
import statistics
import sys

runs_path, events_path, journal_path = sys.argv[1:4]

# The app's own steps: (label, perf event, whose thread: "main" or "any").
LIBRARY_STEPS = [
    ("main", "main", "main"),
    ("gtk_init_check", "gtk_init", "main"),
    ("gtk_init_check returns", "gtk_init_done", "main"),
    ("g_application_register (D-Bus name)", "register", "main"),
    ("g_application_register returns", "register_done", "main"),
    ("website data manager", "data_manager", "main"),
    ("web context", "web_context", "main"),
    ("web context made", "web_context_done", "main"),
    ("sandbox probe: bubblewrap (g_spawn_sync)", "spawn_sync", "any"),
    ("sandbox probe returns", "spawn_sync_done", "any"),
    ("webkit_web_view_load_uri", "load_uri", "main"),
]

PROCESSES = [
    ("network process exec", "WebKitNetworkPr"),
    ("xdg-dbus-proxy exec", "xdg-dbus-proxy"),
    ("web process exec", "WebKitWebProces"),
]
WEBKIT_STEPS = [
    ("[WebKit] web process launch asked", r"WebPageProxy::launchProcess"),
    ("[WebKit] network process up", r"NetworkProcessProxy::didFinishLaunching"),
    ("[WebKit] web process up", r"WebProcessProxy::didFinishLaunching"),
    ("[WebKit] web process initialised", r"WebProcess::initializeWebProcess"),
    ("[WebKit] main resource asked (local scheme)", r"startLoadingMainResource: Starting load"),
    ("[WebKit] committed", r"WebPageProxy::didCommitLoadForFrame"),
    ("[WebKit] first visually non-empty layout", r"Firing first visually non-empty layout"),
    ("[WebKit] first meaningful paint", r"DidFirstMeaningfulPaint"),
]


def read_events():
    events = []
    for line in open(events_path, errors="replace"):
        match = re.match(r"\s*(.*?)\s+(\d+)/(\d+)\s+([\d.]+):\s+(\S+?):?\s*$", line)
        if not match:
            continue
        comm, pid, tid, time, event = match.groups()
        name = event.split(":")[-1]
        # perf names a return probe <event>__return.
        events.append((float(time), comm, int(pid), int(tid), name.removesuffix("__return")))
    return sorted(events)


def read_runs():
    runs = []
    for line in open(runs_path):
        if line.startswith("run "):
            runs.append({"start": float(line.split()[3]), "paint": None})
        elif "first_paint_ms=" in line and runs:
            runs[-1]["paint"] = int(re.search(r"first_paint_ms=(\d+)", line).group(1))
    return runs


def main():
    events = read_events()
    journal = []
    for line in open(journal_path, errors="replace"):
        parts = line.split(" ", 2)
        if len(parts) == 3:
            journal.append((float(parts[0]), parts[2]))
    runs = read_runs()
    ends = [run["start"] for run in runs[1:]] + [float("inf")]
    table = {}
    for run, end in zip(runs, ends):
        execs = [e for e in events if run["start"] <= e[0] < end and e[4] == "sched_process_exec"]
        app = next((e for e in execs if e[1] == "tandrel-desktop"), None)
        if not app:
            continue
        start, pid = app[0], app[2]

        def note(label, time):
            table.setdefault(label, []).append((time - start) * 1000)

        for label, event, thread in LIBRARY_STEPS:
            found = next((e for e in events if start <= e[0] < end and e[4] == event and e[2] == pid
                          and (thread == "any" or e[3] == pid)), None)
            if found:
                note(label, found[0])
        for label, comm in PROCESSES:
            found = next((e for e in execs if e[0] >= start and e[1] == comm), None)
            if found:
                note(label, found[0])
        for label, pattern in WEBKIT_STEPS:
            found = next((t for t, message in journal if start <= t < end and re.search(pattern, message)), None)
            if found:
                note(label, found)
        if run["paint"] is not None:
            table.setdefault("first paint (probe)", []).append(run["paint"])
    print("Medians of %d runs, milliseconds since the app's exec:" % len(runs))
    rows = sorted(((statistics.median(values), label) for label, values in table.items()))
    for median, label in rows:
        print("%8.1f  %s" % (median, label))


main()
