#!/usr/bin/env bash
# with_display_test.sh: tests of tests/support/with_display.sh, the display
# every GUI test runs on.
#
#   parallel   40 runs started at once, each in a network namespace of its own
#              as the end-to-end tests are, each reach a server of their own,
#              with a cookie of their own, also through the server's socket
#              file as WebKit's sandboxed web process does, while all 40 are up;
#   set-up     a server that ends, or never gets ready, is one line naming it
#              and why, status 125, and nothing it started is left running;
#              the command's own status comes back unchanged.
# TANDREL_WITH_DISPLAY names another helper to test in its place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
helper=${TANDREL_WITH_DISPLAY:-$here/../support/with_display.sh}
runs=40
work=$(mktemp -d)
pids=()
cleanup() {
    ((${#pids[@]} == 0)) || kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# One run's client, on its helper's display: the checks it makes alone, then,
# once every run is up, the same again while every other server runs.
cat >"$work/client.sh" <<'CLIENT'
#!/usr/bin/env bash
set -uo pipefail
shared=$1 index=$2
report() { echo "$*" >>"$shared/report.$index"; }
check() {
    # A cookie for this display...
    local cookie
    cookie=$(xauth -f "$XAUTHORITY" list "$DISPLAY" 2>&1)
    [[ $cookie == *"$DISPLAY "*MIT-MAGIC-COOKIE-1* ]] || { report "$1: no cookie for $DISPLAY: $cookie"; return 1; }
    # The server takes it, through its abstract socket and through its
    # socket file (from a network namespace without the abstract one)...
    local opened
    opened=$(xdpyinfo 2>&1) || { report "$1: cannot open $DISPLAY with its cookie: $opened"; return 1; }
    opened=$(unshare --net xdpyinfo 2>&1) \
        || { report "$1: cannot open $DISPLAY with its cookie through its socket file: $opened"; return 1; }
    # ...and no other: a cookie of another run is refused.
    xauth -q -f "$shared/$index/stranger" add "$DISPLAY" . "$(mcookie)" 2>/dev/null
    if XAUTHORITY=$shared/$index/stranger xdpyinfo >/dev/null 2>&1; then
        report "$1: $DISPLAY also opens with a stranger's cookie"
        return 1
    fi
    # The server listening on the display's socket is the one this run's
    # helper started: its parent is the client's parent.
    local socket=/tmp/.X11-unix/X${DISPLAY#:} listener
    listener=$(ss -xlpn 2>/dev/null | awk -v socket="$socket" '$5 == socket' | grep -o 'pid=[0-9]*' | head -1)
    listener=${listener#pid=}
    [[ -n $listener && $(ps -o ppid= -p "$listener" | tr -d ' ') == "$PPID" ]] \
        || { report "$1: $socket is served by process ${listener:-none}, not by a server of this run ($PPID)"; return 1; }
}
check "alone" || exit 1
echo "$DISPLAY" >"$shared/up.$index"
# Until every run is up, or the runner gives up on them.
until [[ -e $shared/all-up || -e $shared/give-up ]]; do sleep 0.1; done
[[ -e $shared/all-up ]] || { report "the runner gave up waiting for the other runs"; exit 1; }
check "with every other run up" || exit 1
CLIENT
chmod +x "$work/client.sh"

# -- parallel -------------------------------------------------------------------
shared=$work/shared
mkdir "$shared"
for ((i = 0; i < runs; i++)); do
    mkdir "$shared/$i"
    unshare --net "$helper" --screen 320x240x24 "$work/client.sh" "$shared" "$i" >"$shared/out.$i" 2>&1 &
    pids+=($!)
done
# Every run is up, or one has ended before it was: then the others go on.
running() { for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done; }
while running; do
    up=("$shared"/up.*)
    [[ -e ${up[0]} && ${#up[@]} == "$runs" ]] && break
    sleep 0.1
done
up=("$shared"/up.*)
if [[ -e ${up[0]} && ${#up[@]} == "$runs" ]]; then touch "$shared/all-up"; else touch "$shared/give-up"; fi
passed=0
for ((i = 0; i < runs; i++)); do
    if wait "${pids[$i]}"; then
        passed=$((passed + 1))
    else
        fail "run $i: $(cat "$shared/report.$i" "$shared/out.$i" 2>/dev/null | tr '\n' ' ')"
    fi
done
pids=()
echo "parallel: $passed of $runs runs reached a server of their own"
((passed == runs)) || fail "only $passed of $runs runs passed"

# -- set-up errors and statuses ---------------------------------------------------
# expect_set_up_error NAME PATTERN ENV... -- HELPER-ARGUMENTS...
expect_set_up_error() {
    local name=$1 pattern=$2
    shift 2
    local environment=()
    while [[ $1 != -- ]]; do environment+=("$1"); shift; done
    shift
    local status=0
    env "${environment[@]}" "$helper" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    local lines
    lines=$(cat "$work/$name.err")
    if [[ $status != 125 || $(wc -l <"$work/$name.err") != 1 || ! $lines =~ $pattern ]]; then
        fail "$name: status $status, standard error: $lines"
    elif [[ -s $work/$name.out ]]; then
        fail "$name: the command ran: $(cat "$work/$name.out")"
    else
        echo "$name: $lines"
    fi
}

# Stand-ins: an Xvfb that never says it is ready, and leaves its pid behind;
# a Weston that gives up, as it does without its backend, in its log.
mkdir "$work/bin"
printf '#!/bin/sh\necho $$ > %q\necho "waiting for nothing" >&2\nexec sleep 1000\n' "$work/stuck.pid" >"$work/bin/Xvfb"
cat >"$work/bin/weston" <<'WESTON'
#!/bin/sh
for argument; do
    case $argument in --log=*) echo "fatal: failed to create compositor backend" > "${argument#--log=}" ;; esac
done
exit 1
WESTON
chmod +x "$work/bin/Xvfb" "$work/bin/weston"

expect_set_up_error ended '^with_display\.sh: set-up error: Xvfb did not start: it ended with status 1: .*screen' \
    -- --screen 10x10x3 echo ran
expect_set_up_error stuck '^with_display\.sh: set-up error: Xvfb did not start: not ready within 1 s: waiting for nothing$' \
    "PATH=$work/bin:$PATH" TANDREL_DISPLAY_START_SECONDS=1 -- echo ran
if [[ -s $work/stuck.pid ]] && kill -0 "$(cat "$work/stuck.pid")" 2>/dev/null; then
    fail "stuck: the server that never got ready is still running"
fi
expect_set_up_error wayland-ended \
    '^with_display\.sh: set-up error: Weston did not start: it ended with status 1: fatal: failed to create compositor backend$' \
    "PATH=$work/bin:$PATH" TANDREL_TEST_DISPLAY=wayland -- echo ran
expect_set_up_error unknown-lane '^with_display\.sh: set-up error: TANDREL_TEST_DISPLAY is mir, not x11, wayland or sway$' \
    TANDREL_TEST_DISPLAY=mir -- echo ran

# The command's status comes back, and its server goes with it.
status=0
"$helper" sh -c 'ps -o ppid= -C Xvfb | grep -qw "$PPID" && echo "$PPID" > "$0"; exit 3' "$work/parent" || status=$?
[[ $status == 3 ]] || fail "status: the command ended with 3, the helper with $status"
if [[ ! -s $work/parent ]]; then
    fail "status: the command saw no server of its helper's"
elif ps -o ppid= -C Xvfb | grep -qw "$(cat "$work/parent")"; then
    fail "status: the helper's server outlived it"
fi

if ((failures)); then
    echo "$failures failed"
    exit 1
fi
echo "all passed"
