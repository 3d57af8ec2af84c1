#!/usr/bin/env bash
# What the app costs while it sits idle, shown, minimised and hidden by a close
# request, beside MiniBrowser and Chromium --app on the same page.
#
#   bench/idle/compare.sh [--smoke] [build-dir] [seconds] [hidden-minutes] [program...]
#
# Programs (all by default): app, app-without-hidden-page-timer-throttling and
# app-without-memory-warnings (the app with that setting at WebKit's default:
# how it was before), minibrowser, minibrowser-same, chromium. For the app's
# hidden states it also prints the threads that woke most.
# Each state is measured over `seconds` (60 by default) after 10 s of settling;
# the hidden app's PSS is read again after `hidden-minutes` (10 by default), so
# a full run takes about 20 minutes. IDLE_ROUNDS=N repeats it and prints medians.
# As root: the run gets a network namespace of its own (loopback only), an X
# server, openbox and a D-Bus session, like the end-to-end tests.
#
# --smoke (the test command's run): every program but Chromium, which the test
# command does not install, for one second a state after one second of
# settling, and no longer hidden time; it shows that the benchmark still runs,
# and measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
timing=()
if [[ ${1:-} == --smoke ]]; then
    shift
    timing=(--settle 1)
    set -- "${1:-$root/build/release}" 1 0 app app-without-hidden-page-timer-throttling app-without-memory-warnings \
        minibrowser minibrowser-same
fi
build=$(cd "${1:-$root/build/release}" && pwd)
seconds=${2:-60}
hidden_minutes=${3:-10}
[[ -x $build/desktop/tandrel-desktop ]] || { echo "missing $build/desktop/tandrel-desktop (build first)"; exit 1; }
source "$root/bench/support/peers.sh"
if (($# > 3)) && [[ " ${*:4} " != *" chromium "* ]]; then
    check_minibrowser
else
    check_peers
fi
# Debian's python3 has the GLib bindings the tray's host needs.
exec env TANDREL_FAKE_SERVICE="$root/tools/fake_service/fake_service.py" TANDREL_DESKTOP="$build/desktop/tandrel-desktop" \
    "$root/tests/e2e/isolated.sh" /usr/bin/python3 "$root/bench/idle/idle.py" --build "$build" --seconds "$seconds" \
    --hidden-minutes "$hidden_minutes" --rounds "${IDLE_ROUNDS:-1}" "${timing[@]}" "${@:4}"
