#!/usr/bin/env bash
# A long day of the app in a few minutes (about 25 on 2 cores): 2,000
# navigations between service pages with frames, 200 link hand-overs, 200 hide
# and reveal cycles and 50 web process crashes. Prints the UI process's PSS and
# open file descriptors every 100 steps, then whether they stayed flat.
#
#   bench/soak/run.sh [--smoke] [build-dir] [soak.py options]   (--rounds 5 for a short run)
#
# As root: the service's own domain is served over HTTPS from 127.0.0.1 in a
# network and mount namespace of the run's own (as in the bridge's end-to-end
# test), so its pages get the bridge; an X server, openbox and a D-Bus session.
#
# --smoke (the test command's run): one round of two hand-overs of two
# navigations each, two hide and reveal cycles and one crash, and the verdict
# printed but not checked; it shows that the benchmark still runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ ${1:-} == --smoke ]]; then
    shift
    set -- "${1:-$root/build/release}" --rounds 1 --links 2 --navigations 4 --crashes 1 --warm-up 0 --report-only
fi
build=$(cd "${1:-$root/build/release}" && pwd)
desktop=$build/desktop/tandrel-desktop
[[ -x $desktop ]] || { echo "missing $desktop (build first)"; exit 1; }
domain=$(sed -n 's/^TANDREL_SERVICE_DOMAIN:[A-Z]*=//p' "$build/CMakeCache.txt")
# Debian's python3 has the GLib bindings the tray's host needs.
exec env TANDREL_FAKE_SERVICE="$root/tools/fake_service/fake_service.py" \
    "$root/tests/support/in_service_namespace.sh" "$domain" /usr/bin/python3 "$root/bench/soak/soak.py" \
    --desktop "$desktop" "${@:2}"
