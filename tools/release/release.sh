#!/usr/bin/env bash
# Makes everything a Linux release publishes, in one command:
#
#   tools/release/release.sh [--base-url URL] [--binary FILE --deb FILE] VERSION SECRET_KEY ARCHIVE_KEY OUTPUT_DIR
#
# Builds the application at VERSION in build/release-VERSION (release flags, no
# tests), carrying the public half of SECRET_KEY (a minisign secret key) as its
# update key and the public halves of ARCHIVE_KEY (OpenPGP secret keys, as
# `gpg --export-secret-keys` writes them) as the keys of its apt repository,
# then writes into OUTPUT_DIR:
#   vVERSION/                                          the release, none of whose files may exist yet:
#     tandrel-desktop-VERSION-linux-ARCH.tar.gz          the release folder
#     tandrel-desktop-VERSION-linux-ARCH.tar.gz.minisig  its signature by SECRET_KEY,
#                                                        "version:VERSION" in the trusted comment
#     tandrel-desktop_DEBIAN-VERSION_DEBIAN-ARCH.deb     the Debian package
#     latest.json                                        the manifest for the update endpoint: the
#                                                        version, the date, the signature text and
#                                                        the package's URL, URL/<tarball name>
#     SHA256SUMS                                         sha256sum lines for the four files above
#   apt/                                               the apt repository the package names as its
#                                                      source: the package added to pool/ beside the
#                                                      earlier releases' (kept from an apt/ already
#                                                      there), and dists/stable/ indexing them all,
#                                                      signed with every key in ARCHIVE_KEY
# URL is where the release's files will be published. Without --base-url it
# follows from the configured update endpoint when that is a GitHub release's
# "latest.json" (https://github.com/OWNER/REPO/releases/latest/download/latest.json
# gives https://github.com/OWNER/REPO/releases/download/vVERSION); with
# --binary it must be given. --binary and --deb take an executable built
# elsewhere (with the root installer in libexec/ and the web-process module in
# web-extensions/ beside it) and a package of the same version, naming an apt
# source whose keyring holds exactly ARCHIVE_KEY's public keys, instead of
# building; the tests use them. A key with a password makes minisign ask for it
# (twice when building: once to recreate the public key), and gpg's pinentry
# ask for an archive key's. Nothing in OUTPUT_DIR changes unless every step
# succeeds. The files written are printed, one a line.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

usage() {
    sed -n '4p' "$0" >&2
    exit 2
}
refuse() {
    echo "release: $*" >&2
    exit 2
}
base_url="" binary="" deb=""
while [[ ${1-} == --* ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
        --base-url) base_url=${2%/} ;;
        --binary) binary=$(realpath "$2") ;;
        --deb) deb=$(realpath "$2") ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 4 ]] || usage
if [[ -n $binary && -z $deb || -z $binary && -n $deb ]]; then
    refuse "--binary and --deb go together"
fi
version=$1 secret_key=$(realpath "$2") archive_key=$(realpath "$3") output=$4
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]]; then
    refuse "'$version' is not a version like 1.2.3"
fi

work=$(mktemp -d)
staging=""
# gpg's agent serves this private home alone, and goes with it.
export GNUPGHOME="$work/gnupg"
cleanup() {
    gpgconf --kill gpg-agent 2>/dev/null || true
    [[ -z $staging ]] || rm -rf "$staging"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$GNUPGHOME"
# A key with a passphrase is asked for on this terminal.
if [[ -t 0 ]]; then
    GPG_TTY=$(tty)
    export GPG_TTY
fi

# The archive keys: each secret key in the file signs the repository, and
# their public halves are the keyring the package installs.
gpg --batch --quiet --import "$archive_key" 2>/dev/null || true
mapfile -t signers < <(gpg --batch --with-colons --list-secret-keys 2>/dev/null \
    | awk -F: '$1 == "sec" { primary = 1; signs = ($12 ~ /S/); next }
               $1 == "fpr" && primary { if (signs) print $10; else print "-"; primary = 0 }')
((${#signers[@]})) || refuse "$3 holds no OpenPGP secret key (gpg --export-secret-keys KEY)"
for signer in "${signers[@]}"; do
    [[ $signer != - ]] || refuse "a key in $3 cannot sign"
done
gpg --batch --export "${signers[@]}" > "$work/archive-keyring.gpg"

if [[ -z $binary ]]; then
    # The update key the build carries is the public half of the signing key.
    minisign -R -s "$secret_key" -p "$work/key.pub" >/dev/null
    build="$root/build/release-$version"
    "$root/tools/build.sh" "${build#"$root"/}" -DCMAKE_BUILD_TYPE=Release -DTANDREL_VERSION="$version" \
        -DTANDREL_UPDATER_PUBKEY="$(base64 -w0 "$work/key.pub")" -DTANDREL_INSTALL_KIND=folder \
        -DTANDREL_APT_ARCHIVE_KEY="$(base64 -w0 "$work/archive-keyring.gpg")" \
        -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCH=OFF -DTANDREL_SANITIZE=OFF -DTANDREL_FUZZ=OFF
    cmake --build "$build" --target deb >/dev/null
    # The tree is this version's alone, so it holds one package.
    debs=("$build"/packaging/tandrel-desktop_*.deb)
    deb=${debs[0]}
    binary="$build/desktop/tandrel-desktop"
    if [[ -z $base_url ]]; then
        endpoint=$(sed -n 's/^TANDREL_UPDATER_ENDPOINTS:STRING=\([^;]*\).*/\1/p' "$build/CMakeCache.txt")
        if [[ $endpoint =~ ^https://github\.com/([A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+)/releases/latest/download/latest\.json$ ]]; then
            base_url="https://github.com/${BASH_REMATCH[1]}/releases/download/v$version"
        fi
    fi
fi
[[ -n $base_url ]] || refuse "give --base-url (the update endpoint is not a GitHub release's latest.json)"

# The package must be this version's: Debian writes a pre-release's "-" as "~"
# and adds the revision.
deb_version=$(dpkg-deb --field "$deb" Version)
upstream=${deb_version%-*}
if [[ $(dpkg-deb --field "$deb" Package) != tandrel-desktop || ${upstream//\~/-} != "$version" ]]; then
    refuse "$deb is not the package of tandrel-desktop $version"
fi
# It must name the repository that these keys sign, or apt would refuse it.
dpkg-deb --extract "$deb" "$work/package"
source_file="$work/package/etc/apt/sources.list.d/tandrel-desktop.sources"
keyring="$work/package/etc/apt/keyrings/tandrel-desktop-archive-keyring.gpg"
if [[ ! -f $source_file || ! -f $keyring ]]; then
    refuse "$deb names no apt repository (build it with TANDREL_APT_ARCHIVE_KEY)"
fi
trusted=$(gpg --batch --with-colons --show-keys "$keyring" 2>/dev/null | awk -F: '$1 == "pub" { p = 1; next } $1 == "fpr" && p { print $10; p = 0 }' | sort)
if [[ $trusted != "$(printf '%s\n' "${signers[@]}" | sort)" ]]; then
    refuse "$deb trusts other archive keys than those in $3"
fi
repository_url=$(sed -n 's/^URIs: *//p' "$source_file")
architecture=$(dpkg-deb --field "$deb" Architecture)

# Nothing published is ever replaced.
release="v$version"
pool="pool/main/t/tandrel-desktop"
tarball="tandrel-desktop-$version-linux-$(uname -m).tar.gz"
files=("$tarball" "$tarball.minisig" "$(basename "$deb")" latest.json)
for name in "${files[@]}" SHA256SUMS; do
    [[ ! -e $output/$release/$name ]] || refuse "$output/$release/$name exists already"
done
[[ ! -e $output/apt/$pool/$(basename "$deb") ]] || refuse "$output/apt/$pool/$(basename "$deb") exists already"

# The folder, its signature and the manifest.
"$root/tools/release/make_release.sh" --binary "$binary" "$version" "$secret_key" "$work/folder" "$base_url" >/dev/null

# Everything is made beside the output, on its file system, and moved in at the end.
mkdir -p "$output"
output=$(realpath "$output")
staging=$(mktemp -d "$output/.release-XXXXXX")
mkdir "$staging/$release"
cp "$work/folder/$tarball" "$work/folder/$tarball.minisig" "$work/folder/latest.json" "$deb" "$staging/$release/"
(cd "$staging/$release" && sha256sum -- "${files[@]}" > SHA256SUMS)

# The repository: the earlier packages (linked, not copied) and this one, then
# indexes made afresh over all of them, and signed.
mkdir "$staging/apt"
if [[ -d $output/apt ]]; then
    cp -a --link "$output/apt/." "$staging/apt/"
    rm -rf "$staging/apt/dists"
fi
mkdir -p "$staging/apt/$pool"
cp "$deb" "$staging/apt/$pool/"
suite="dists/stable"
index="$suite/main/binary-$architecture"
mkdir -p "$staging/apt/$index"
(
    cd "$staging/apt"
    apt-ftparchive packages pool > "$index/Packages"
    gzip -9n -k "$index/Packages"
    xz -9 -k "$index/Packages"
    apt-ftparchive \
        -o APT::FTPArchive::Release::Origin=Tandrel \
        -o "APT::FTPArchive::Release::Label=Tandrel Desktop" \
        -o APT::FTPArchive::Release::Suite=stable \
        -o APT::FTPArchive::Release::Codename=stable \
        -o "APT::FTPArchive::Release::Architectures=$architecture" \
        -o APT::FTPArchive::Release::Components=main \
        -o "APT::FTPArchive::Release::Description=Tandrel Desktop; LicenseRef-Tandrel-proprietary, all rights reserved" \
        release "$suite" > "$work/Release"
    mv "$work/Release" "$suite/Release"
    signing=()
    for signer in "${signers[@]}"; do
        signing+=(--local-user "$signer")
    done
    gpg --yes --digest-algo SHA512 "${signing[@]}" --clearsign --output "$suite/InRelease" "$suite/Release"
    gpg --yes --digest-algo SHA512 "${signing[@]}" --armor --detach-sign --output "$suite/Release.gpg" "$suite/Release"
)

# Into place: the release's files, then the repository in one rename.
mkdir -p "$output/$release"
for name in "${files[@]}" SHA256SUMS; do
    mv "$staging/$release/$name" "$output/$release/$name"
done
if [[ -e $output/apt ]]; then
    mv "$output/apt" "$staging/apt.before"
fi
mv "$staging/apt" "$output/apt"
for name in "${files[@]}" SHA256SUMS; do
    echo "$output/$release/$name"
done
for name in "$pool/$(basename "$deb")" "$suite/InRelease" "$suite/Release" "$suite/Release.gpg" \
    "$index/Packages" "$index/Packages.gz" "$index/Packages.xz"; do
    echo "$output/apt/$name"
done
echo "release: publish $output/apt/ at $repository_url first, then $output/$release/ at $base_url" >&2
