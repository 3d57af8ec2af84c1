#!/usr/bin/env bash
# without_file.sh FILE COMMAND...: runs COMMAND in a mount namespace of its own
# where FILE does not exist: an overlay on FILE's folder hides it, the rest of
# the folder stays as it is. Needs root; nothing changes outside the namespace.
set -euo pipefail
if [[ "${WITHOUT_FILE_IN_NAMESPACE:-}" != 1 ]]; then
    export WITHOUT_FILE_IN_NAMESPACE=1
    exec unshare --mount --propagation private -- "$0" "$@"
fi
unset WITHOUT_FILE_IN_NAMESPACE
file=$1
shift
folder=$(dirname "$file")
layers=$(mktemp -d)
cleanup() {
    umount "$folder" 2>/dev/null || true
    umount "$layers" 2>/dev/null || true
    rmdir "$layers"
}
trap cleanup EXIT
mount -t tmpfs tmpfs "$layers"
mkdir "$layers/upper" "$layers/work"
# A character device 0:0 in the upper layer is overlayfs's mark for "removed".
mknod "$layers/upper/$(basename "$file")" c 0 0
mount -t overlay overlay -o "lowerdir=$folder,upperdir=$layers/upper,workdir=$layers/work" "$folder"
status=0
"$@" || status=$?
exit $status
