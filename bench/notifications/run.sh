#!/usr/bin/env bash
# How long a page's notification takes to reach the desktop: from
# `new Notification()` in a service page to the notification server's Notify
# call, over many notifications; prints the median and the spread (goal: a
# median under 50 ms).
#
#   bench/notifications/run.sh [--smoke] [build-dir] [latency.py options]   (--count 100)
#
# --smoke (the test command's run): five notifications.
#
# As root: the service's own domain is served over HTTPS from 127.0.0.1 in a
# network and mount namespace of the run's own (as in the notification
# tests), on an X server and a D-Bus session of its own, where Debian's
# python3-dbusmock plays the notification server.
set -euo pipefail
smoke=()
if [[ ${1:-} == --smoke ]]; then
    smoke=(--count 5)
    shift
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
desktop=$build/desktop/tandrel-desktop
[[ -x $desktop ]] || { echo "missing $desktop (build first)"; exit 1; }
domain=$(sed -n 's/^TANDREL_SERVICE_DOMAIN:[A-Z]*=//p' "$build/CMakeCache.txt")
# Debian's python3 has the GLib bindings and python3-dbusmock.
exec env TANDREL_FAKE_SERVICE="$root/tools/fake_service/fake_service.py" TANDREL_SERVICE_DOMAIN="$domain" \
    TANDREL_DESKTOP="$desktop" \
    "$root/tests/support/in_service_namespace.sh" "$domain" /usr/bin/python3 "$root/bench/notifications/latency.py" \
    "${smoke[@]}" "${@:2}"
