#!/usr/bin/env bash
# with_display.sh [--screen WxHxD] COMMAND...
#
# Runs COMMAND on an X server of its own (Xvfb, through xvfb-run) and returns
# its status. The search for a free display starts at a random number, so a
# test never gets the display another test has just given up: processes of
# that test's session may still be ending and talking to it.
set -euo pipefail
screen=1920x1080x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
exec xvfb-run -a -n "$((200 + RANDOM % 30000))" -s "-screen 0 $screen -nolisten tcp" "$@"
