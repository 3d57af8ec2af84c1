#!/usr/bin/env bash
# run_e2e_update.sh APP KEY_DIR replaced|kept|quit
# run_e2e_update.sh APP KEY_DIR release BUILD_DIR DEB_EXECUTABLE
#
# Installs APP as a 1.0.0 application folder, serves a 1.1.0 release of it over
# HTTPS on 127.0.0.1 (on a port the system picks; signed with the publisher's
# key, or with a stranger's for "kept"), and runs the installed application
# under its own X server and D-Bus session, in a mount namespace whose TMPDIR
# is a tmpfs of its own, so on another file system than the folder. Then:
#   replaced  waits for its start-up check to replace the folder;
#   release   the same, with the 1.1.0 release made by tools/release/release.sh
#             (with the Debian package of DEB_EXECUTABLE and BUILD_DIR, made
#             here to name the apt repository of an archive key made here too),
#             and checks what the release and the repository hold and the
#             release's SHA256SUMS;
#   kept      waits for the failed verification, and finds the folder as it was;
#   quit      quits the application (SIGTERM) while the package downloads: it
#             must end without waiting for the download, which never ends (the
#             server sends part of it, then nothing), and leave the folder as it
#             was; how long it took is printed (well under two seconds on a
#             quiet machine; a busy one may take longer, so it is no bound).
# In every case no staging or backup folder may be left beside the folder.
set -euo pipefail
app=$1 keys=$2 outcome=$3 package_build=${4-} package_executable=${5-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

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
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
# What lies beside the installed folder but the folder and its lock file.
leftovers() { ls -A "$work/apps" | grep -v -x -e tandrel-desktop -e .tandrel-desktop.update-lock || true; }
no_leftovers() { [[ -z $(leftovers) ]]; }

"$root/tests/support/make_test_ca.sh" "$work"
mkdir -p "$work/apps" "$work/tmp" "$work/home" "$work/www"

# The package of a stalled download: announced whole, sent in part, then nothing.
package="tandrel-desktop-1.1.0-linux-$(uname -m).tar.gz"
if [[ $outcome == quit ]]; then
    printf '{"/%s": {"body_file": "%s", "stall": 1000}}\n' "$package" "$work/www/$package" > "$work/routes.json"
else
    echo '{}' > "$work/routes.json"
fi
python3 "$root/tests/support/https_server.py" --dir "$work/www" --routes "$work/routes.json" --log "$work/requests.log" \
    --cert "$work/server.pem" --key "$work/server.key" --port 0 --port-file "$work/port" &
server_pid=$!
wait_until 100 test -s "$work/port" || fail "the HTTPS server did not start"
base_url="https://127.0.0.1:$(cat "$work/port")"

# The installed 1.0.0 folder.
"$root/tools/release/make_release.sh" --binary "$app" 1.0.0 "$keys/publisher.key" "$work/first" "$base_url" >/dev/null
cp -a "$work/first/tandrel-desktop-1.0.0" "$work/apps/tandrel-desktop"
installed="$work/apps/tandrel-desktop"

# The offered 1.1.0 release.
signing_key="$keys/publisher.key"
[[ $outcome == kept ]] && signing_key="$keys/stranger.key"
endpoint="$base_url/latest.json"
if [[ $outcome == release ]]; then
    "$root/tests/support/make_archive_key.sh" "$work/keys" archive
    deb="$work/deb/tandrel-desktop_1.1.0-1_amd64.deb"
    "$root/packaging/deb/make_deb.sh" --build-dir "$package_build" --executable "$package_executable" --version 1.1.0-1 \
        --output "$deb" --maintainer "Tandrel <desktop@tandrel.app>" --homepage https://tandrel.app \
        --apt-repository https://apt.tandrel.test --archive-keyring "$work/keys/archive.gpg" >/dev/null
    # The release is published at base_url/v1.1.0, as on a GitHub release's tag.
    release="$work/www/v1.1.0"
    endpoint="$base_url/v1.1.0/latest.json"
    "$root/tools/release/release.sh" --base-url "$base_url/v1.1.0" --binary "$app" --deb "$deb" 1.1.0 "$signing_key" \
        "$work/keys/archive.key" "$work/www" >"$work/release.out" 2>"$work/release.err" \
        || fail "the release command failed: $(cat "$work/release.err")"
    published=(latest.json "$package" "$package.minisig" SHA256SUMS "$(basename "$deb")")
    repository=(pool/main/t/tandrel-desktop/"$(basename "$deb")" dists/stable/{InRelease,Release,Release.gpg}
        dists/stable/main/binary-amd64/{Packages,Packages.gz,Packages.xz})
    [[ $(ls "$work/www" | sort) == $(printf '%s\n' apt v1.1.0) ]] || fail "the output holds $(ls "$work/www" | tr '\n' ' ')"
    [[ $(ls "$release" | sort) == $(printf '%s\n' "${published[@]}" | sort) ]] \
        || fail "the release holds $(ls "$release" | tr '\n' ' ')"
    [[ $(cd "$work/www/apt" && find . -type f | sed 's|^\./||' | sort) == $(printf '%s\n' "${repository[@]}" | sort) ]] \
        || fail "the repository holds $(cd "$work/www/apt" && find . -type f | tr '\n' ' ')"
    [[ $(sort "$work/release.out") == $( (printf "$release/%s\n" "${published[@]}"; printf "$work/www/apt/%s\n" "${repository[@]}") | sort) ]] \
        || fail "the release command named $(cat "$work/release.out")"
    (cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
    [[ $(cut -d' ' -f3 "$release/SHA256SUMS" | sort) == $(printf '%s\n' "${published[@]}" | grep -v -x SHA256SUMS | sort) ]] \
        || fail "SHA256SUMS does not name every file: $(cat "$release/SHA256SUMS")"
    [[ $(dpkg-deb --field "$release/$(basename "$deb")" Version) == 1.1.0-1 ]] || fail "the package is not 1.1.0-1"
    grep -q "\"url\": \"$base_url/v1.1.0/$package\"" "$release/latest.json" \
        || fail "latest.json does not name $base_url/v1.1.0/$package"
    grep -q "\"signature\": \"$(base64 -w0 "$release/$package.minisig")\"" "$release/latest.json" \
        || fail "latest.json does not carry the signature"
    package="v1.1.0/$package"
else
    "$root/tools/release/make_release.sh" --binary "$app" 1.1.0 "$signing_key" "$work/www" "$base_url" >/dev/null
fi
[[ -f $work/www/$package ]] || fail "the release step made no $package"

# The start page asks the base URL, so it points at the local server too: the
# test reaches nothing beyond 127.0.0.1. The application's pid is written by
# the shell that becomes it.
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp" SSL_CERT_FILE="$work/ca.pem" \
    TANDREL_BASE_URL="$base_url/" TANDREL_E2E_UPDATE_ENDPOINT="$endpoint" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    setsid unshare --mount --propagation private -- /bin/sh -c '
        mount -t tmpfs -o size=64m tandrel-e2e-tmp "$TMPDIR" || exit 90
        exec "$1/tests/support/with_display.sh" --screen 1280x1024x24 dbus-run-session -- \
            /bin/sh -c "echo \$\$ > \"\$0\"; exec \"\$1\"" "$2" "$3"' \
        sh "$root" "$work/app.pid" "$installed/tandrel-desktop" \
    >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The start-up check waits 5 s, then checks, downloads and installs.
reached() {
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended early (status file: $(cat "$work/app.pid" 2>/dev/null))"
    case $outcome in
        replaced | release) grep -q '1\.1\.0' "$installed/.tandrel-app" 2>/dev/null ;;
        kept) grep -q '\[updater\] install failed' "$work/app.err" ;;
        quit) grep -q "$package" "$work/requests.log" 2>/dev/null ;;
    esac
}
wait_until 1200 reached || fail "the update never reached the expected point"
grep -q '\[updater\] update available: v1\.1\.0' "$work/app.err" || fail "no 'update available' line"

case $outcome in
    replaced | release)
        # The backup goes after the new folder is in: wait for it, bounded.
        wait_until 300 no_leftovers || fail "temporary folders were left beside the folder: $(leftovers)"
        [[ -x $installed/tandrel-desktop ]] || fail "the new folder has no executable"
        [[ -x $installed/libexec/tandrel-desktop-install ]] || fail "the new folder has no root installer"
        ;;
    kept)
        grep -q '\[updater\] install failed: The signature was created with a different key than the one provided' \
            "$work/app.err" || fail "no verification failure reported"
        grep -q '1\.0\.0' "$installed/.tandrel-app" || fail "the 1.0.0 folder was changed"
        no_leftovers || fail "temporary folders were left beside the folder: $(leftovers)"
        ;;
    quit)
        pid=$(cat "$work/app.pid")
        gone() { [[ ! -e /proc/$pid ]] || grep -q '^[^)]*) Z' "/proc/$pid/stat" 2>/dev/null; }
        asked=$(date +%s%N)
        kill -TERM "$pid"
        # The wait only stops a hung run: the download it would wait for never ends.
        wait_until 600 gone || fail "the application did not end after SIGTERM during the download"
        echo "the application ended $((($(date +%s%N) - asked) / 1000000)) ms after SIGTERM during the download"
        grep -q '1\.0\.0' "$installed/.tandrel-app" || fail "the 1.0.0 folder was changed"
        no_leftovers || fail "temporary folders were left beside the folder: $(leftovers)"
        ;;
esac
echo "e2e_update ($outcome): ok"
echo "1 passed, 0 failed"
