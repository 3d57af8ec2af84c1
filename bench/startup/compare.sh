#!/usr/bin/env bash
# Time to first paint and peak memory (PSS of the whole process tree) of the app,
# WebKitGTK's MiniBrowser and Chromium in --app mode, on the same start page.
#
#   bench/startup/compare.sh [build-dir] [runs]
#
# Needs a build with benchmarks (tools/build.sh build/release). Installs Chromium if missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-3}
app=$build/desktop/tandrel-desktop
probe=$build/bench/startup/first_paint_probe
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
for needed in "$app" "$probe" "$minibrowser"; do
    [[ -x $needed ]] || { echo "missing $needed (build first: tools/build.sh build/release)"; exit 1; }
done
if ! command -v chromium >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null
fi

work=$(mktemp -d)
cleanup() { kill "${server_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The page as the app embeds it, served with the same policy.
csp=$(python3 -c 'import json, sys; print("; ".join(json.load(open(sys.argv[1]))["app"]["security"]["csp"]) + ";")' \
    "$build/desktop/tandrel_context/config.json")
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$root/bench/startup/serve_start_page.py" "$root/src/index.html" "$csp" "$port" &
server_pid=$!
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 1

measure() {  # name, command...
    local name=$1; shift
    local home=$work/home-$name-$RANDOM
    mkdir -p "$home"
    HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
        TANDREL_BASE_URL=http://127.0.0.1:$closed_port \
        dbus-run-session -- "$probe" 200 300 0a0a1a 4 -- "$@" 2>/dev/null | tail -1
}

declare -A paint pss
for ((i = 0; i < runs; i++)); do
    for name in app minibrowser chromium; do
        case $name in
        app) line=$(measure app "$app") ;;
        minibrowser) line=$(measure minibrowser "$minibrowser" "http://127.0.0.1:$port/index.html") ;;
        chromium) line=$(measure chromium chromium --no-sandbox --disable-gpu --no-first-run \
            --disable-background-networking --disable-component-update --disable-sync --disable-quic \
            --user-data-dir="$work/chromium-$i" --window-position=0,0 --window-size=1400,900 \
            --app="http://127.0.0.1:$port/index.html") ;;
        esac
        echo "$name run $((i + 1)): $line"
        paint[$name]+="$(sed 's/.*first_paint_ms=\([-0-9]*\).*/\1/' <<<"$line") "
        pss[$name]+="$(sed 's/.*peak_pss_kb=\([0-9]*\).*/\1/' <<<"$line") "
    done
done

median() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo
printf '%-12s %16s %16s\n' program first_paint_ms peak_pss_MB
for name in app minibrowser chromium; do
    printf '%-12s %16s %16s\n' "$name" "$(median "${paint[$name]}")" "$(( $(median "${pss[$name]}") / 1024 ))"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo
echo "first paint, app / MiniBrowser: $(ratio "$(median "${paint[app]}")" "$(median "${paint[minibrowser]}")") (goal: <= 1.00)"
echo "first paint, app / Chromium:    $(ratio "$(median "${paint[app]}")" "$(median "${paint[chromium]}")")"
echo "tree PSS, app / MiniBrowser:    $(ratio "$(median "${pss[app]}")" "$(median "${pss[minibrowser]}")") (goal: <= 0.80)"
echo "tree PSS, app / Chromium:       $(ratio "$(median "${pss[app]}")" "$(median "${pss[chromium]}")")"
