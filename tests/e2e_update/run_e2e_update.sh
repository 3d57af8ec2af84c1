#!/usr/bin/env bash
# run_e2e_update.sh APP KEY_DIR PORT replaced|kept
#
# Installs APP as a 1.0.0 application folder, serves a 1.1.0 release of it over
# HTTPS on 127.0.0.1:PORT (signed with the publisher's key for "replaced", with
# a stranger's for "kept"), runs the installed application under its own X
# server and D-Bus session, and waits for its start-up check to replace the
# folder, or to report the failed verification and leave the folder as it was.
set -euo pipefail
app=$1 keys=$2 port=$3 outcome=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
base_url="https://127.0.0.1:$port"

work=$(mktemp -d)
server_pid="" app_pid=""
cleanup() {
    if [[ -n $app_pid ]]; then
        kill -TERM -- "-$app_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$app_pid" 2>/dev/null || true
    fi
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- application's standard error:"
    cat "$work/app.err" 2>/dev/null || true
    echo "0 passed, 1 failed"
    exit 1
}

"$root/tests/support/make_test_ca.sh" "$work"

# The installed 1.0.0 folder.
"$root/tools/release/make_release.sh" --binary "$app" 1.0.0 "$keys/publisher.key" "$work/first" "$base_url" >/dev/null
mkdir -p "$work/apps" "$work/tmp" "$work/home"
cp -a "$work/first/tandrel-desktop-1.0.0" "$work/apps/tandrel-desktop"
installed="$work/apps/tandrel-desktop"

# The offered 1.1.0 release.
signing_key="$keys/publisher.key"
[[ $outcome == kept ]] && signing_key="$keys/stranger.key"
"$root/tools/release/make_release.sh" --binary "$app" 1.1.0 "$signing_key" "$work/www" "$base_url" >/dev/null

python3 "$root/tests/support/https_server.py" --dir "$work/www" --cert "$work/server.pem" --key "$work/server.key" \
    --port "$port" --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || fail "the HTTPS server did not start on port $port"

# The start page asks the base URL, so it points at the local server too: the
# test reaches nothing beyond 127.0.0.1.
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp" SSL_CERT_FILE="$work/ca.pem" \
    TANDREL_BASE_URL="$base_url/" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    setsid "$root/tests/support/with_display.sh" --screen 1280x1024x24 dbus-run-session -- "$installed/tandrel-desktop" \
    >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The start-up check waits 5 s, then checks, downloads and installs.
for _ in $(seq 600); do
    case $outcome in
        replaced) grep -q '1\.1\.0' "$installed/.tandrel-app" 2>/dev/null && break ;;
        kept) grep -q '\[updater\] install failed' "$work/app.err" && break ;;
    esac
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended early"
    sleep 0.2
done

grep -q '\[updater\]' "$work/app.err" || fail "the start-up update check never reported (is auto_check_update spawned by the setup step?)"
case $outcome in
    replaced)
        grep -q '1\.1\.0' "$installed/.tandrel-app" || fail "the folder was not replaced by 1.1.0"
        grep -q '\[updater\] update available: v1\.1\.0' "$work/app.err" || fail "no 'update available' line"
        [[ -x $installed/tandrel-desktop ]] || fail "the new folder has no executable"
        ;;
    kept)
        grep -q '\[updater\] install failed: The signature was created with a different key than the one provided' \
            "$work/app.err" || fail "no verification failure reported"
        grep -q '1\.0\.0' "$installed/.tandrel-app" || fail "the 1.0.0 folder was changed"
        ;;
esac
[[ -z $(ls -A "$work/tmp" | grep '^tandrel-update-' || true) ]] || fail "temporary folders were left behind"
echo "e2e_update ($outcome): ok"
echo "1 passed, 0 failed"
