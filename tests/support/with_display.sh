#!/usr/bin/env bash
# with_display.sh [--screen WxHxD] COMMAND...
#
# Runs COMMAND on a display of its own and returns its status: an X server
# (Xvfb, through xvfb-run), or, with TANDREL_TEST_DISPLAY=wayland, a Wayland
# compositor (Weston's headless backend) and no X server at all, or, with
# TANDREL_TEST_DISPLAY=sway, sway's headless backend, for the focus tests.
#
# X: the server runs with -noreset: by default it resets whenever its last
# client disconnects, and a client connecting during that reset cannot open the
# display. Tests poll the display with short-lived tools (xdotool, wmctrl) while
# the application starts, so without -noreset the application's first
# connection now and then fell into such a reset.
#
# Wayland: Weston runs in a private runtime folder with its debug protocol on,
# and `weston-debug proto` records every request and event of every client in
# $TANDREL_WAYLAND_PROTOCOL_LOG, the compositor's own view, which the tests read
# (with `weston-debug scene-graph` for what is on screen). GTK and WebKit take
# the Wayland backend (GDK_BACKEND=wayland). Headless Weston has no seat (no
# keyboard, no pointer), so nothing ever has the keyboard focus there.
#
# Sway: Weston 10 offers no xdg-activation, so the focus is tested on sway
# (wlroots), which does, and keeps a seat with the focus even without input
# devices: `swaymsg -t get_tree` tells which window has it. Mapping a window
# never gives it the focus here (no_focus), the way a desktop's focus-stealing
# prevention keeps a window that shows up from taking it: only the user
# (`swaymsg [app_id=...] focus`) and a valid activation token hand it over.
# Sway refuses to run as root, so under root it runs as nobody, in a runtime
# folder of that user's, which root's clients reach all the same. Its
# WAYLAND_DEBUG log of every request and event of every client goes to
# $TANDREL_WAYLAND_PROTOCOL_LOG; SWAYSOCK names its control socket.
set -euo pipefail
# No test reads the accessibility tree.
export NO_AT_BRIDGE=1
screen=1920x1080x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
if [[ ${TANDREL_TEST_DISPLAY:-x11} == sway ]]; then
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    as_user=()
    if [[ $(id -u) == 0 ]]; then
        chown nobody:nogroup "$runtime"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    printf '%s\n' "xwayland disable" "no_focus [app_id=\".*\"]" "focus_on_window_activation focus" > "$runtime/config"
    export XDG_RUNTIME_DIR=$runtime GDK_BACKEND=wayland
    export TANDREL_WAYLAND_PROTOCOL_LOG=$runtime/protocol.log
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    WAYLAND_DEBUG=server WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman HOME=$runtime \
        "${as_user[@]}" sway --config "$runtime/config" 2>"$TANDREL_WAYLAND_PROTOCOL_LOG" >/dev/null &
    sway=$!
    stop() {
        kill "$sway" 2>/dev/null || true
        wait 2>/dev/null || true
        rm -rf "$runtime"
    }
    trap stop EXIT
    for ((i = 0; i < 100; i++)); do
        sockets=("$runtime"/sway-ipc.*.sock "$runtime"/wayland-[0-9])
        [[ -S ${sockets[0]} && -S ${sockets[1]} ]] && break
        sleep 0.1
    done
    [[ -S ${sockets[0]} && -S ${sockets[1]} ]] || { echo "sway did not start: $(tail -5 "$TANDREL_WAYLAND_PROTOCOL_LOG")" >&2; exit 1; }
    export SWAYSOCK=${sockets[0]} WAYLAND_DISPLAY=${sockets[1]##*/}
    status=0
    "$@" || status=$?
    exit "$status"
fi
if [[ ${TANDREL_TEST_DISPLAY:-x11} != wayland ]]; then
    exec xvfb-run -a -s "-screen 0 $screen -nolisten tcp -noreset" "$@"
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-test GDK_BACKEND=wayland
export TANDREL_WAYLAND_PROTOCOL_LOG=$runtime/protocol.log
unset DISPLAY
IFS=x read -r width height _ <<<"$screen"
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --no-config --debug \
    --width="$width" --height="$height" --log="$runtime/weston.log" >/dev/null 2>&1 &
weston=$!
recorder=
stop() {
    [[ -z $recorder ]] || kill "$recorder" 2>/dev/null || true
    kill "$weston" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap stop EXIT
for ((i = 0; i < 100; i++)); do
    [[ -S $runtime/$WAYLAND_DISPLAY ]] && break
    sleep 0.1
done
[[ -S $runtime/$WAYLAND_DISPLAY ]] || { echo "Weston did not start: $(cat "$runtime/weston.log")" >&2; exit 1; }
weston-debug -o "$TANDREL_WAYLAND_PROTOCOL_LOG" proto >/dev/null 2>&1 &
recorder=$!
for ((i = 0; i < 100; i++)); do
    [[ -e $TANDREL_WAYLAND_PROTOCOL_LOG ]] && break
    sleep 0.1
done
status=0
"$@" || status=$?
exit "$status"
