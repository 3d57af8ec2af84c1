#!/usr/bin/env bash
# Runs a command in a network namespace of its own (loopback only), with its
# own home, display and D-Bus session (in_gui_session.sh). Nothing the
# application tries can leave the machine, and WebKit still sees a network
# (the default route points at lo).
set -euo pipefail
if [[ "${TANDREL_E2E_IN_NAMESPACE:-}" != 1 ]]; then
    export TANDREL_E2E_IN_NAMESPACE=1
    exec unshare --net -- "$0" "$@"
fi
ip link set lo up
ip route add default dev lo
ip -6 route add default dev lo 2>/dev/null || true
exec "$(dirname "$0")/../support/in_gui_session.sh" "$@"
