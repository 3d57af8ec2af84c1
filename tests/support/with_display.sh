#!/usr/bin/env bash
# with_display.sh [--screen WxHxD] COMMAND...
#
# Runs COMMAND on an X server of its own (Xvfb) and returns its status. The
# server picks a free display number itself (-displayfd), so tests started side
# by side never race for one, and it is stopped and waited for before this
# script ends, so it never outlives the test.
set -euo pipefail
screen=1920x1080x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi

dir=$(mktemp -d -t tandrel-display.XXXXXX)
server=""
stop_server() {
    if [[ -n $server ]]; then
        kill -TERM "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 143' TERM INT

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# The number is written, followed by a newline, once the server accepts clients.
for _ in $(seq 300); do
    [[ $(wc -l <"$dir/display") -ge 1 ]] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "with_display: Xvfb ended at start-up:" >&2
        cat "$dir/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
number=$(head -n 1 "$dir/display")
if [[ -z $number ]]; then
    echo "with_display: Xvfb gave no display number" >&2
    exit 1
fi

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
