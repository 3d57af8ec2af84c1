#!/usr/bin/env bash
# Time to first paint and peak memory of the whole process tree of the app,
# WebKitGTK's MiniBrowser (as it comes, and with the app's rendering choice) and
# Chromium in --app mode, on the same start page; then the app with each of its
# WebKit memory settings left at WebKit's default, to show what each one buys,
# and the app with its web process outside WebKit's sandbox, to show what the
# sandbox costs.
#
#   bench/startup/compare.sh [--smoke] [build-dir] [runs] [program...]
#
# Programs (all by default): app, minibrowser, minibrowser-same, chromium, and
# app-without-<setting> for document-viewer-cache, software-rendering and
# web-process-sandbox; naming a few gives more runs of them in the same time.
#
# Needs a build with benchmarks (tools/build.sh build/release) and root (the
# tree's own memory is read from /proc/PID/pagemap). Installs Chromium if missing.
# Programs take turns, so a change in the machine's load spreads over all of them;
# every figure is the median of `runs` runs. Runs on an X server of its own.
#
# --smoke (the test command's run): one run of every program but Chromium, which
# the test command does not install, with one second of peak memory instead of
# four; it shows that the benchmark still runs, and measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ ${TANDREL_BENCH_DISPLAY:-} != own ]]; then
    TANDREL_BENCH_DISPLAY=own exec "$root/tests/support/with_display.sh" "$0" "$@"
fi
unset TANDREL_BENCH_DISPLAY
smoke=
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
fi
build=${1:-$root/build/release}
runs=${2:-3}
peak_seconds=4
programs=(app minibrowser minibrowser-same chromium app-without-document-viewer-cache app-without-software-rendering
    app-without-web-process-sandbox)
if [[ -n $smoke ]]; then
    runs=1 peak_seconds=1
    programs=(app minibrowser minibrowser-same app-without-document-viewer-cache app-without-software-rendering
        app-without-web-process-sandbox)
fi
if (($# > 2)); then
    programs=("${@:3}")
fi
app=$build/desktop/tandrel-desktop
app_without=$build/bench/startup/app_without_setting
probe=$build/bench/startup/first_paint_probe
source "$root/bench/support/peers.sh"
for needed in "$app" "$app_without" "$probe"; do
    [[ -x $needed ]] || { echo "missing $needed (build first: tools/build.sh build/release)"; exit 1; }
done
if [[ " ${programs[*]} " == *" chromium "* ]]; then
    check_peers
else
    check_minibrowser
fi

work=$(mktemp -d)
cleanup() { kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The page as the app embeds it, served with the same policy.
csp=$(python3 -c 'import json, sys; print("; ".join(json.load(open(sys.argv[1]))["app"]["security"]["csp"]) + ";")' \
    "$build/desktop/tandrel_context/config.json")
mkfifo "$work/server"
python3 "$root/bench/startup/serve_start_page.py" "$root/src/index.html" "$csp" 0 >"$work/server" &
server_pid=$!
read -r listening <"$work/server" || { echo "the start page server did not start"; exit 1; }
page=${listening##* }/index.html
# The app's service: a port where nothing listens, so its session check fails
# at once and it stays on its start page.
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
command_of() {  # name -> the command line, one word a line
    case $1 in
    app) printf '%s\n' "$app" ;;
    minibrowser | minibrowser-same | chromium) peer_command "$1" "$page" "$work/chromium-$RANDOM" ;;
    app-without-*) printf '%s\n' "$app_without" "${1#app-without-}" ;;
    esac
}

measure() {  # name -> the probe's two lines
    local home=$work/home-$1-$RANDOM
    mkdir -p "$home"
    local command
    mapfile -t command < <(command_of "$1")
    HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
        TANDREL_BASE_URL=http://127.0.0.1:$closed_port \
        dbus-run-session -- "$probe" 200 300 0a0a1a "$peak_seconds" -- "${command[@]}" 2>"$work/$1.err" | tail -2
}

field() { sed -n "s/.*$1=\([-0-9]*\).*/\1/p" <<<"$2"; }
declare -A paint pss own
for ((i = 0; i < runs; i++)); do
    for name in "${programs[@]}"; do
        lines=$(measure "$name") || {
            echo "$name run $((i + 1)): the probe failed; its standard error ends: $(tail -3 "$work/$name.err")"
            exit 1
        }
        result=$(tail -1 <<<"$lines")
        echo "$name run $((i + 1)): $result (${lines%%$'\n'*})"
        paint[$name]+="$(field first_paint_ms "$result") "
        pss[$name]+="$(field peak_pss_kb "$result") "
        own[$name]+="$(field peak_own_kb "$result") "
    done
done

median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mb() { echo $(($1 / 1024)); }
declare -A paint_ms pss_kb own_kb
for name in "${programs[@]}"; do
    paint_ms[$name]=$(median "${paint[$name]}")
    pss_kb[$name]=$(median "${pss[$name]}")
    own_kb[$name]=$(median "${own[$name]}")
done

echo
echo "Medians. Own memory: the tree's resident pages, each counted once (what it costs"
echo "when no other program shares its pages; PSS drops when other WebKit programs run)."
printf '%-36s %15s %12s %12s\n' program first_paint_ms peak_pss_MB peak_own_MB
for name in "${programs[@]}"; do
    printf '%-36s %15s %12s %12s\n' "$name" "${paint_ms[$name]}" "$(mb "${pss_kb[$name]}")" "$(mb "${own_kb[$name]}")"
done
measured() { for name in "$@"; do [[ -n ${paint_ms[$name]:-} ]] || return 1; done; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# Each ratio against the peers that ran, with its goal. First paint: ahead of
# the engine's own browser on the same rendering by a tenth, and no later than
# Chromium. Memory: at or below the floor of the same rendering, where nine
# tenths of either tree is WebKitGTK's own libraries; ahead of the others by the
# margins measured when these goals were set.
ratio_line() {  # label peer kind goal
    measured app "$2" || return 0
    local -n values=$3
    printf '%-48s %s (goal: <= %s)\n' "$1" "$(ratio "${values[app]}" "${values[$2]}")" "$4"
}
if measured app; then
    echo
    measured minibrowser-same && echo "minibrowser-same: MiniBrowser with ${same_rendering[*]:1}, the app's rendering."
    ratio_line "first paint, app / MiniBrowser, same rendering:" minibrowser-same paint_ms 0.90
    ratio_line "first paint, app / Chromium:" chromium paint_ms 1.00
    ratio_line "tree PSS, app / MiniBrowser:" minibrowser pss_kb 0.69
    ratio_line "tree PSS, app / MiniBrowser, same rendering:" minibrowser-same pss_kb 1.00
    ratio_line "tree PSS, app / Chromium:" chromium pss_kb 0.61
    if measured app minibrowser; then
        echo "first paint, app / MiniBrowser:                  $(ratio "${paint_ms[app]}" "${paint_ms[minibrowser]}")"
    fi
    if measured app minibrowser-same; then
        echo "own memory, app / MiniBrowser, same rendering:   $(ratio "${own_kb[app]}" "${own_kb[minibrowser-same]}")"
    fi
fi

echo
echo "What each WebKit memory setting of the app buys: the app with it / with WebKit's default."
printf '%-24s %20s %20s %24s\n' setting "PSS_MB with/without" "own_MB with/without" "first_paint_ms with/without"
for setting in document-viewer-cache software-rendering web-process-sandbox; do
    without=app-without-$setting
    measured app "$without" || continue
    printf '%-24s %20s %20s %24s\n' "$setting" \
        "$(mb "${pss_kb[app]}") / $(mb "${pss_kb[$without]}")" \
        "$(mb "${own_kb[app]}") / $(mb "${own_kb[$without]}")" \
        "${paint_ms[app]} / ${paint_ms[$without]}"
done

measured app app-without-web-process-sandbox || exit 0
ms_difference() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+d ms", a - b }'; }
kb_difference() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f MB", (a - b) / 1024 }'; }
without=app-without-web-process-sandbox
echo
echo "What the web process sandbox costs at start-up (the app / the app without it):"
echo "  first paint $(ms_difference "${paint_ms[app]}" "${paint_ms[$without]}"), tree PSS" \
    "$(kb_difference "${pss_kb[app]}" "${pss_kb[$without]}"), own memory $(kb_difference "${own_kb[app]}" "${own_kb[$without]}")"
