#!/usr/bin/env bash
# with_display.sh [--screen WxHxD] COMMAND...
#
# Runs COMMAND on a display of its own and returns its status: an X server
# (Xvfb), or, with TANDREL_TEST_DISPLAY=wayland, a Wayland compositor (Weston's
# headless backend) and no X server at all, or, with TANDREL_TEST_DISPLAY=sway,
# sway's headless backend, for the focus tests. Every display also gets a
# runtime folder of its own (XDG_RUNTIME_DIR), where GLib, dconf and WebKit keep
# their sockets and state, so commands run side by side never meet there.
#
# X: Xvfb picks a free display number itself and writes it to a descriptor
# once it accepts connections (-displayfd). Choosing the number here instead,
# by looking for a free lock file, is a race: two runs that look at the same
# moment take the same number, one server fails to start, and its command
# reaches the other's server. The server only accepts a cookie made for this
# run, which XAUTHORITY holds for its clients; it listens on no TCP port.
# With -displayfd Xvfb takes a number whose sockets it can make, and no lock
# file: its abstract socket belongs to the network namespace, and its socket
# file (/tmp/.X11-unix/X<n>) is replaced if it is there. The end-to-end tests
# each run in a network namespace of their own, so two of them would take the
# same number, and the later server's socket file would take the place of the
# earlier's; WebKit's sandboxed web process, which has no network of the
# test's and reaches X through that file, would meet the wrong server. Xvfb
# also compiles its keymap into /var/lib/xkb/server-<n>.xkm, named by the
# number, and two servers with one number spoil each other's keymap ("Failed
# to activate virtual core keyboard"). So, under root, both folders are
# tmpfs of the run's own, in a mount namespace of its own.
# It runs with -noreset: by default it resets whenever its last client
# disconnects, and a client connecting during that reset cannot open the
# display. Tests poll the display with short-lived tools (xdotool, wmctrl)
# while the application starts, so without -noreset the application's first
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
#
# A server that does not start within $TANDREL_DISPLAY_START_SECONDS (60 by
# default) ends the run with status 125 and one line on standard error naming
# the server and why: an error of the test's set-up, not of the command.
set -euo pipefail
lane=${TANDREL_TEST_DISPLAY:-x11}
if [[ $lane == x11 && $(id -u) == 0 && ${TANDREL_DISPLAY_MOUNTS:-} != private ]]; then
    export TANDREL_DISPLAY_MOUNTS=private
    exec unshare --mount --propagation private -- "$0" "$@"
fi
unset TANDREL_DISPLAY_MOUNTS
# No test reads the accessibility tree.
export NO_AT_BRIDGE=1
screen=1920x1080x24
if [[ ${1:-} == --screen ]]; then
    screen=$2
    shift 2
fi
start_seconds=${TANDREL_DISPLAY_START_SECONDS:-60}

runtime=$(mktemp -d)
chmod 700 "$runtime"
servers=()
stop() {
    ((${#servers[@]} == 0)) || kill "${servers[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap stop EXIT
# Stopped from outside, it still ends the servers it started.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# What a server said before it gave up, on one line.
last_words() {
    sed -e 's/(EE)//g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$1" 2>/dev/null | tail -n 3 | paste -s -d ' ' -
}
# set_up_error SERVER PID LOG [ended]: the server did not start; says why, on
# one line. "ended": it has ended, or is ending, rather than still starting.
set_up_error() {
    local why
    if [[ ${4:-} != ended ]] && running "$2"; then
        why="not ready within $start_seconds s"
    else
        local status=0
        wait "$2" 2>/dev/null || status=$?
        why="it ended with status $status"
    fi
    local words
    words=$(last_words "$3")
    echo "with_display.sh: set-up error: $1 did not start: $why${words:+: $words}" >&2
    exit 125
}
# Whether the process runs (and has not just ended, unreaped).
running() {
    local state
    state=$(sed 's/^.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null) && [[ $state != Z ]]
}
# await SERVER PID LOG COMMAND...: until COMMAND succeeds, while the server
# runs, within the start time.
await() {
    local server=$1 pid=$2 log=$3
    shift 3
    local deadline=$((SECONDS + start_seconds))
    until "$@"; do
        running "$pid" && ((SECONDS < deadline)) || set_up_error "$server" "$pid" "$log"
        sleep 0.1
    done
}

export XDG_RUNTIME_DIR=$runtime
case $lane in
x11)
    unset WAYLAND_DISPLAY
    if [[ $(id -u) == 0 ]]; then
        mkdir -p -m 1777 /tmp/.X11-unix
        mount -t tmpfs -o mode=1777,size=1m tandrel-test-x11-sockets /tmp/.X11-unix
        mkdir -p /var/lib/xkb
        mount -t tmpfs -o mode=0755,size=4m tandrel-test-xkb-keymaps /var/lib/xkb
    fi
    # Xvfb accepts every cookie of its -auth file, whatever display the entry
    # names; the clients' file names the display, known once Xvfb has chosen it.
    cookie=$(mcookie)
    : >"$runtime/server-cookie"
    xauth -q -f "$runtime/server-cookie" add :0 . "$cookie"
    mkfifo "$runtime/display-number"
    Xvfb -displayfd 3 -auth "$runtime/server-cookie" -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$runtime/display-number" >"$runtime/Xvfb.log" 2>&1 &
    servers+=($!)
    # Opened after Xvfb holds the other end: if it ends before it is ready,
    # the read meets the end of the pipe at once.
    exec {ready}<"$runtime/display-number"
    number= read_status=0
    read -r -t "$start_seconds" -u "$ready" number || read_status=$?
    exec {ready}<&-
    # Past the time, read fails with more than 128; at the end of the pipe,
    # when Xvfb gave up, with 1.
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        ((read_status > 128)) || set_up_error Xvfb "${servers[0]}" "$runtime/Xvfb.log" ended
        set_up_error Xvfb "${servers[0]}" "$runtime/Xvfb.log"
    fi
    export DISPLAY=:$number XAUTHORITY=$runtime/Xauthority
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
    ;;
sway)
    as_user=()
    if [[ $(id -u) == 0 ]]; then
        chown nobody:nogroup "$runtime"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    printf '%s\n' "xwayland disable" "no_focus [app_id=\".*\"]" "focus_on_window_activation focus" > "$runtime/config"
    export GDK_BACKEND=wayland TANDREL_WAYLAND_PROTOCOL_LOG=$runtime/protocol.log
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    WAYLAND_DEBUG=server WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman HOME=$runtime \
        "${as_user[@]}" sway --config "$runtime/config" 2>"$TANDREL_WAYLAND_PROTOCOL_LOG" >/dev/null &
    servers+=($!)
    # Sway names its sockets itself.
    sway_ready() {
        sockets=("$runtime"/sway-ipc.*.sock "$runtime"/wayland-[0-9])
        [[ -S ${sockets[0]} && -S ${sockets[1]} ]]
    }
    await sway "${servers[0]}" "$TANDREL_WAYLAND_PROTOCOL_LOG" sway_ready
    export SWAYSOCK=${sockets[0]} WAYLAND_DISPLAY=${sockets[1]##*/}
    ;;
wayland)
    export WAYLAND_DISPLAY=wayland-test GDK_BACKEND=wayland TANDREL_WAYLAND_PROTOCOL_LOG=$runtime/protocol.log
    unset DISPLAY
    IFS=x read -r width height _ <<<"$screen"
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --no-config --debug \
        --width="$width" --height="$height" --log="$runtime/weston.log" >/dev/null 2>&1 &
    servers+=($!)
    await Weston "${servers[0]}" "$runtime/weston.log" test -S "$runtime/$WAYLAND_DISPLAY"
    weston-debug -o "$TANDREL_WAYLAND_PROTOCOL_LOG" proto >/dev/null 2>&1 &
    servers+=($!)
    await "Weston's protocol recorder (weston-debug)" "${servers[1]}" /dev/null test -e "$TANDREL_WAYLAND_PROTOCOL_LOG"
    ;;
*)
    echo "with_display.sh: set-up error: TANDREL_TEST_DISPLAY is $lane, not x11, wayland or sway" >&2
    exit 125
    ;;
esac
status=0
"$@" || status=$?
exit "$status"
