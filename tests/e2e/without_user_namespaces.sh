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
trap 'rm -rf "$fifo_folder"' EXIT
mkfifo "$fifo_folder/mapped"
# The child waits until its ids are mapped, then starts anew so that it holds
# the namespace's capabilities, sets the limit and becomes the user.
unshare --user bash -c 'read -r _ < "$0"; exec bash -c '\''echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --reuid "$0" --regid "$0" --clear-groups -- "$@"'\'' "${@:1}"' \
    "$fifo_folder/mapped" "$uid" "$@" &
child=$!
while [[ $(readlink "/proc/$child/ns/user") == $(readlink /proc/self/ns/user) ]]; do
    sleep 0.01
done
echo '0 0 65536' > "/proc/$child/uid_map"
echo '0 0 65536' > "/proc/$child/gid_map"
echo mapped > "$fifo_folder/mapped"
status=0
wait "$child" || status=$?
exit $status
