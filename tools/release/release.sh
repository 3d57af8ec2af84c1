#!/usr/bin/env bash
# Makes everything a Linux release publishes, in one command:
#
#   tools/release/release.sh [--base-url URL] [--binary FILE --deb FILE] VERSION SECRET_KEY OUTPUT_DIR
#
# Builds the application at VERSION in build/release-VERSION (release flags, no
# tests), carrying the public half of SECRET_KEY (a minisign secret key) as its
# update key, then writes into OUTPUT_DIR, which must hold none of them yet:
#   tandrel-desktop-VERSION-linux-ARCH.tar.gz          the release folder
#   tandrel-desktop-VERSION-linux-ARCH.tar.gz.minisig  its signature by SECRET_KEY,
#                                                      "version:VERSION" in the trusted comment
#   tandrel-desktop_DEBIAN-VERSION_DEBIAN-ARCH.deb     the Debian package
#   latest.json                                        the manifest for the update endpoint: the
#                                                      version, the date, the signature text and
#                                                      the package's URL, URL/<tarball name>
#   SHA256SUMS                                         sha256sum lines for the four files above
# URL is where the files will be published. Without --base-url it follows from
# the configured update endpoint when that is a GitHub release's "latest.json"
# (https://github.com/OWNER/REPO/releases/latest/download/latest.json gives
# https://github.com/OWNER/REPO/releases/download/vVERSION); with --binary it
# must be given. --binary and --deb
# take an executable built elsewhere (with the root installer in libexec/ and
# the web-process module in web-extensions/ beside it) and a package of the same
# version instead of building; the tests use them. A key with a password makes
# minisign ask for it (twice when building: once to recreate the public key).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

usage() {
    sed -n '4p' "$0" >&2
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
[[ $# -eq 3 ]] || usage
if [[ -n $binary && -z $deb || -z $binary && -n $deb ]]; then
    echo "release: --binary and --deb go together" >&2
    exit 2
fi
version=$1 secret_key=$(realpath "$2") output=$3
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]]; then
    echo "release: '$version' is not a version like 1.2.3" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ -z $binary ]]; then
    # The update key the build carries is the public half of the signing key.
    minisign -R -s "$secret_key" -p "$work/key.pub" >/dev/null
    build="$root/build/release-$version"
    "$root/tools/build.sh" "${build#"$root"/}" -DCMAKE_BUILD_TYPE=Release -DTANDREL_VERSION="$version" \
        -DTANDREL_UPDATER_PUBKEY="$(base64 -w0 "$work/key.pub")" -DTANDREL_INSTALL_KIND=folder \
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
if [[ -z $base_url ]]; then
    echo "release: give --base-url (the update endpoint is not a GitHub release's latest.json)" >&2
    exit 2
fi

# The package must be this version's: Debian writes a pre-release's "-" as "~"
# and adds the revision.
deb_version=$(dpkg-deb --field "$deb" Version)
upstream=${deb_version%-*}
if [[ $(dpkg-deb --field "$deb" Package) != tandrel-desktop || ${upstream//\~/-} != "$version" ]]; then
    echo "release: $deb is not the package of tandrel-desktop $version" >&2
    exit 2
fi

# The folder, its signature and the manifest.
"$root/tools/release/make_release.sh" --binary "$binary" "$version" "$secret_key" "$work/folder" "$base_url" >/dev/null
mkdir -p "$output"
output=$(realpath "$output")
tarball=$(cd "$work/folder" && ls -- *.tar.gz)
files=("$tarball" "$tarball.minisig" "$(basename "$deb")" latest.json)
for name in "${files[@]}" SHA256SUMS; do
    if [[ -e $output/$name ]]; then
        echo "release: $output/$name exists already" >&2
        exit 2
    fi
done
cp "$work/folder/$tarball" "$work/folder/$tarball.minisig" "$work/folder/latest.json" "$output/"
cp "$deb" "$output/"
(cd "$output" && sha256sum -- "${files[@]}" > SHA256SUMS)
for name in "${files[@]}" SHA256SUMS; do
    echo "$output/$name"
done
