#!/usr/bin/env bash
# in_throwaway_system.sh COMMAND...: runs COMMAND (as root) in a mount namespace
# of its own in which /usr, /etc and /var are overlays over the machine's own,
# their changes kept in a tmpfs that goes with the namespace: packages may be
# installed and removed there, and the machine never sees it. The upper layer of
# /usr, where every change to it lands, is named in TANDREL_TEST_USR_CHANGES.
set -euo pipefail
if [[ $(id -u) -ne 0 ]]; then
    echo "in_throwaway_system: needs root"
    exit 77
fi
if [[ "${TANDREL_THROWAWAY_SYSTEM:-}" != 1 ]]; then
    export TANDREL_THROWAWAY_SYSTEM=1
    exec unshare --mount --propagation private -- "$0" "$@"
fi
layers=$(mktemp -d)
# Lazily, so nothing still open there keeps the empty folder in the machine's /tmp.
trap 'umount -l /usr /etc /var "$layers" 2>/dev/null; rmdir "$layers"' EXIT
mount -t tmpfs -o mode=0700 tandrel-throwaway-system "$layers"
for folder in usr etc var; do
    mkdir -p "$layers/$folder/upper" "$layers/$folder/work"
    mount -t overlay "tandrel-throwaway-$folder" \
        -o "lowerdir=/$folder,upperdir=$layers/$folder/upper,workdir=$layers/$folder/work" "/$folder"
done
export TANDREL_TEST_USR_CHANGES=$layers/usr/upper
# Python writes no byte code into the layers.
export PYTHONDONTWRITEBYTECODE=1
"$@"
