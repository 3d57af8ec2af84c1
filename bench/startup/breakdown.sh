#!/usr/bin/env bash
# Where the app's start-up time goes, step by step, from the libraries' and
# WebKit's own clocks rather than from marks in the app:
#
#   bench/startup/breakdown.sh [build-dir] [runs]
#
# - GTK, GLib and WebKit entry points (gtk_init_check, g_application_register,
#   the website data manager and web context, g_spawn_sync for the sandbox
#   probe, webkit_web_view_load_uri) through uprobes that perf
#   records system-wide, so that no event is copied into each new thread (perf
#   inheriting its events into WebKit's many threads would slow the start by
#   half);
# - the processes started (bubblewrap, xdg-dbus-proxy, the network and web
#   processes) from the scheduler's exec events;
# - WebKit's release log (WEBKIT_DEBUG=all), which WebKitGTK sends to the
#   journal: a stand-in for journald's socket, in a mount namespace of this
#   script's own, gives each line its arrival time;
# - the first paint from bench/startup/first_paint_probe.
#
# Prints, for each step, the median over the runs of the milliseconds since
# the app's exec. Needs root, perf, Xvfb and a build with benchmarks. Logging
# every WebKit channel costs a few milliseconds against compare.sh's figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-5}
app=$build/desktop/tandrel-desktop
probe=$build/bench/startup/first_paint_probe
for needed in "$app" "$probe"; do
    [[ -x $needed ]] || { echo "missing $needed (build first: tools/build.sh build/release)"; exit 1; }
done
command -v perf >/dev/null || { echo "needs perf (package linux-perf)"; exit 1; }

if [[ ${BREAKDOWN_IN_NAMESPACE:-} != 1 ]]; then
    # A private /run/systemd, for the journal's stand-in.
    BREAKDOWN_IN_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$build" "$runs"
fi

work=$(mktemp -d)
group=tandrel_startup_$$
cleanup() {
    kill "${perf_pid:-}" "${journal_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    perf probe -q -d "$group:*" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

lib=/usr/lib/x86_64-linux-gnu
probes=(
    "$lib/libgtk-3.so.0 gtk_init=gtk_init_check gtk_init_done=gtk_init_check%return"
    "$lib/libgio-2.0.so.0 register=g_application_register register_done=g_application_register%return"
    "$lib/libwebkit2gtk-4.1.so.0 data_manager=webkit_website_data_manager_new web_context=webkit_web_context_new_with_website_data_manager web_context_done=webkit_web_context_new_with_website_data_manager%return load_uri=webkit_web_view_load_uri"
    "$lib/libglib-2.0.so.0 spawn_sync=g_spawn_sync spawn_sync_done=g_spawn_sync%return"
)
perf probe -q -x "$app" -a "$group:main=main" >/dev/null
for entry in "${probes[@]}"; do
    read -r library definitions <<<"$entry"
    for definition in $definitions; do
        perf probe -q -x "$library" -a "$group:$definition" >/dev/null
    done
done

mount -t tmpfs tmpfs /run/systemd
mkdir -p /run/systemd/journal
python3 "$root/bench/startup/journal_stand_in.py" /run/systemd/journal/socket "$work/journal.txt" &
journal_pid=$!

perf record -q -a -k mono -o "$work/perf.data" -e "$group:*" -e sched:sched_process_exec >/dev/null 2>&1 &
perf_pid=$!

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 1

for ((i = 0; i < runs; i++)); do
    home=$work/home-$i
    mkdir -p "$home"
    echo "run $((i + 1)) start $(python3 -c 'import time; print(time.clock_gettime(time.CLOCK_MONOTONIC))')" >>"$work/runs.txt"
    HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
        TANDREL_BASE_URL=http://127.0.0.1:1 WEBKIT_DEBUG=all \
        dbus-run-session -- "$probe" 200 300 0a0a1a 1 -- "$app" 2>/dev/null | tail -1 >>"$work/runs.txt"
done
kill -INT "$perf_pid"
wait "$perf_pid" 2>/dev/null || true
perf_pid=

perf script -i "$work/perf.data" -F comm,pid,tid,time,event 2>/dev/null >"$work/events.txt"
python3 "$root/bench/startup/breakdown.py" "$work/runs.txt" "$work/events.txt" "$work/journal.txt"
