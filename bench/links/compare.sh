#!/usr/bin/env bash
# Link hand-over: the time from starting a second invocation with a tandrel: link
# until the service receives the page request, against the time xdg-open takes to
# open an http URL in a running browser (Chromium) the same way.
#
#   bench/links/compare.sh [--smoke] [build-dir] [runs]
#
# Needs a build (tools/build.sh build/release). Installs Chromium if missing; when
# it cannot be installed, a stand-in handler that fetches the URL takes its place.
# Runs on an X server and a D-Bus session of its own, with private XDG folders.
#
# --smoke (the test command's run): one run of each way, with the stand-in in
# Chromium's place (the test command does not install it); it shows that the
# benchmark still runs, and measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
smoke=
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
fi
build=${1:-$root/build/release}
runs=${2:-20}
[[ -z $smoke ]] || runs=1
app=$build/desktop/tandrel-desktop
entry=$build/desktop/linux/com.tandrel.desktop.desktop
for needed in "$app" "$entry"; do
    [[ -e $needed ]] || { echo "missing $needed (build first: tools/build.sh build/release)"; exit 1; }
done
browser=stand-in
if [[ -z $smoke ]]; then
    if ! command -v chromium >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null 2>&1 || true
    fi
    ! command -v chromium >/dev/null || browser=chromium
fi
exec "$root/tests/support/with_display.sh" dbus-run-session -- \
    python3 "$root/bench/links/handover.py" "$app" "$entry" "$runs" "$browser"
