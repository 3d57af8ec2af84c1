#!/usr/bin/env bash
# Link hand-over: the time from starting a second invocation with a tandrel: link
# until the service receives the page request, against the time xdg-open takes to
# open an http URL in a running browser (Chromium) the same way.
#
#   bench/links/compare.sh [build-dir] [runs]
#
# Needs a build (tools/build.sh build/release). Installs Chromium if missing; when
# it cannot be installed, a stand-in handler that fetches the URL takes its place.
# Runs on an X server and a D-Bus session of its own, with private XDG folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runs=${2:-20}
app=$build/desktop/tandrel-desktop
entry=$build/desktop/linux/com.tandrel.desktop.desktop
for needed in "$app" "$entry"; do
    [[ -e $needed ]] || { echo "missing $needed (build first: tools/build.sh build/release)"; exit 1; }
done
if ! command -v chromium >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null 2>&1 || true
fi
exec "$root/tests/support/with_display.sh" dbus-run-session -- \
    python3 "$root/bench/links/handover.py" "$app" "$entry" "$runs"
