#!/usr/bin/env bash
# The programs the app is measured against, started on the same page:
# WebKitGTK's MiniBrowser as it comes, MiniBrowser with the app's rendering
# choice, and Chromium in --app mode.
#
#   bench/support/peers.sh PEER PAGE PROFILE_DIR
#
# prints the command line of PEER (minibrowser, minibrowser-same, chromium),
# one word a line; PROFILE_DIR is a fresh folder for Chromium's profile.
# `bench/support/peers.sh --check` fails when a peer is missing, installing
# Chromium from Debian when it can.
#
# Sourced, it defines the same as shell functions (peer_command, check_peers)
# and the variables below.
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
# The app draws in software (hardware acceleration policy "never"); WebKit's
# switch for the same choice in any WebKitGTK program is this variable.
same_rendering=(env WEBKIT_DISABLE_COMPOSITING_MODE=1)

peer_command() {  # peer page profile-dir
    case $1 in
    minibrowser) printf '%s\n' "$minibrowser" "$2" ;;
    minibrowser-same) printf '%s\n' "${same_rendering[@]}" "$minibrowser" "$2" ;;
    chromium) printf '%s\n' chromium --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --disable-quic \
        --user-data-dir="$3" --window-position=0,0 --window-size=1400,900 --app="$2" ;;
    *) echo "unknown peer $1" >&2; return 1 ;;
    esac
}

# MiniBrowser comes with WebKitGTK, which tools/packages.txt installs;
# Chromium does not, so a run without it needs no network.
check_minibrowser() {
    [[ -x $minibrowser ]] || { echo "missing $minibrowser (package libwebkit2gtk-4.1-0)" >&2; return 1; }
}

check_peers() {
    check_minibrowser
    if ! command -v chromium >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium >/dev/null
    fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    if [[ ${1:-} == --check ]]; then
        check_peers
    else
        peer_command "$@"
    fi
fi
