#!/usr/bin/env bash
# with_display.sh [--screen WxHxD] COMMAND...
#
# Runs COMMAND on an X server of its own (Xvfb, through xvfb-run) and returns
# its status. The server runs with -noreset: by default it resets whenever its
# last client disconnects, and a client connecting during that reset cannot open
# the display. Tests poll the display with short-lived tools (xdotool, wmctrl)
# while the application starts, so without -noreset the application's first
# connection now and then fell into such a reset.
set -euo pipefail
# No test reads the accessibility tree.
export NO_AT_BRIDGE=1
screen=1920x1080x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
exec xvfb-run -a -s "-screen 0 $screen -nolisten tcp -noreset" "$@"
