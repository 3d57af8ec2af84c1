#!/usr/bin/env bash
# make_archive_key.sh DIR NAME: a throwaway OpenPGP key for signing an apt
# repository in a test, without a passphrase: DIR/NAME.key holds its secret
# half (armoured, as the release command takes it), DIR/NAME.gpg its public
# half (the keyring a package installs). gpg works in a home folder of its
# own, whose agent is ended before the script returns.
set -euo pipefail
dir=$1 name=$2
home=$(mktemp -d)
cleanup() {
    GNUPGHOME=$home gpgconf --kill gpg-agent 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export GNUPGHOME=$home
chmod 0700 "$home"
gpg --batch --quiet --passphrase '' --quick-gen-key "Tandrel test archive $name <$name@archive.tandrel.test>" \
    ed25519 sign never 2>/dev/null
mkdir -p "$dir"
gpg --batch --armor --export-secret-keys > "$dir/$name.key"
gpg --batch --export > "$dir/$name.gpg"
