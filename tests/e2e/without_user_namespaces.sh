#!/usr/bin/env bash
# without_user_namespaces.sh UID COMMAND...: runs COMMAND as the user UID where
# that user cannot make user namespaces, as on a system that turned them off
# for unprivileged users. The command runs in a user namespace of its own that
# maps ids 0 to 65535 to themselves and whose user.max_user_namespaces is 0
# (the limit holds in that namespace only). Needs root.
set -euo pipefail
uid=$1
shift
fifo_folder=$(mktemp -d)
child=
cleanup() {
    [[ -z $child ]] || kill "$child" 2>/dev/null || true
    rm -rf "$fifo_folder"
}
trap cleanup EXIT
mkfifo "$fifo_folder/unshared" "$fifo_folder/mapped"
# The child says on descriptor 3, from inside its new namespace, that it has
# it; waits until its ids are mapped; then starts anew so that it holds the
# namespace's capabilities, sets the limit and becomes the user. Its ids are
# only mapped once it has said so: a map written while it is still starting
# can be refused.
unshare --user bash -c 'echo unshared >&3 && exec 3>&- && read -r _ < "$0" && exec bash -c '\''echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --reuid "$0" --regid "$0" --clear-groups -- "$@"'\'' "${@:1}"' \
    "$fifo_folder/mapped" "$uid" "$@" 3>"$fifo_folder/unshared" &
child=$!
# Opened once the child holds the other end: a child that ends before it
# says anything closes it, and the read ends at once.
exec {unshared}<"$fifo_folder/unshared"
said=
read -r -u "$unshared" said || true
exec {unshared}<&-
if [[ $said != unshared ]]; then
    status=0
    wait "$child" || status=$?
    child=
    echo "without_user_namespaces.sh: the child did not make its user namespace (status $status)" >&2
    exit 1
fi
echo '0 0 65536' > "/proc/$child/uid_map"
echo '0 0 65536' > "/proc/$child/gid_map"
echo mapped > "$fifo_folder/mapped"
status=0
wait "$child" || status=$?
child=
exit $status
