#!/usr/bin/env bash
# in_gui_session.sh COMMAND...: runs a GUI test program the way a desktop runs
# an application, but in nothing shared: a home folder of its own (where GTK,
# WebKit and the shell keep their data, caches and settings: two tests at once
# would otherwise share one cookie store and one WebKit cache), a display and
# runtime folder of its own (with_display.sh) and a D-Bus session of its own.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
status=0
"$(dirname "$0")/with_display.sh" dbus-run-session -- "$@" || status=$?
exit "$status"
