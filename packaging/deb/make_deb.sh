#!/usr/bin/env bash
# Makes the Debian package of the application from a built tree:
#
#   packaging/deb/make_deb.sh --build-dir DIR --executable FILE --version DEBIAN_VERSION
#                             --output FILE.deb --maintainer 'NAME <ADDRESS>' --homepage URL
#                             [--apt-repository URL --archive-keyring FILE]
#
# The package's files are what `cmake --install` puts under /usr for the
# component "common" (the web-process module, the desktop entry, the metainfo
# file, the icons and the man page), with FILE, an executable built for the
# package (install kind "deb"), as /usr/bin/tandrel-desktop. The root installer
# and its polkit action (component "self_update") stay out: this copy never
# replaces itself. Binaries are stripped, the man page and the changelog
# compressed, and the copyright file and lintian's overrides added.
# With --apt-repository and --archive-keyring the package also points apt at
# the release's repository: FILE (OpenPGP public keys, as `gpg --export`
# writes them) becomes /etc/apt/keyrings/tandrel-desktop-archive-keyring.gpg,
# and /etc/apt/sources.list.d/tandrel-desktop.sources names URL with that
# keyring; both are conffiles, so they stay until the package is purged and an
# administrator's change to them is kept.
# dpkg-shlibdeps finds the libraries the package needs, dpkg-gencontrol
# writes the control file. There are no
# maintainer scripts: the packages that own the icon, desktop-entry and manual
# caches refresh them through dpkg's triggers. SOURCE_DATE_EPOCH, when set,
# dates the changelog and the files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
    sed -n '4,6p' "$0" >&2
    exit 2
}
build="" executable="" version="" output="" maintainer="" homepage="" repository="" keyring=""
while [[ $# -gt 0 ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
        --build-dir) build=$2 ;;
        --executable) executable=$2 ;;
        --version) version=$2 ;;
        --output) output=$2 ;;
        --maintainer) maintainer=$2 ;;
        --homepage) homepage=$2 ;;
        --apt-repository) repository=$2 ;;
        --archive-keyring) keyring=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ -n $build && -n $executable && -n $version && -n $output && -n $maintainer && -n $homepage ]] || usage
# The upstream part, a "-", then the package revision.
if ! [[ $version =~ ^[0-9][A-Za-z0-9.+~-]*-[A-Za-z0-9.+~]+$ ]]; then
    echo "make_deb: '$version' is not a Debian version with a revision, like 1.2.3-1" >&2
    exit 2
fi
# Both go into the control and copyright files (and through sed): plain text only.
if ! [[ $maintainer =~ ^[A-Za-z0-9\ ._-]+\ \<[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\>$ ]]; then
    echo "make_deb: the maintainer '$maintainer' is not 'NAME <ADDRESS>'" >&2
    exit 2
fi
if ! [[ $homepage =~ ^https?://[A-Za-z0-9./:_-]+$ ]]; then
    echo "make_deb: the homepage '$homepage' is not a plain http(s) URL" >&2
    exit 2
fi
if [[ -n $repository || -n $keyring ]]; then
    if [[ -z $repository || -z $keyring ]]; then
        echo "make_deb: --apt-repository and --archive-keyring go together" >&2
        exit 2
    fi
    # It goes into the source file as it is: one plain URL, no spaces or options.
    if ! [[ $repository =~ ^https?://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/-]*)?$ ]]; then
        echo "make_deb: the apt repository '$repository' is not a plain http(s) URL" >&2
        exit 2
    fi
fi

package=tandrel-desktop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
umask 022

# apt reads a .gpg keyring as OpenPGP packets: public keys only, not armoured.
# gpg looks at it with a home folder of its own, so nothing lands in the user's.
if [[ -n $keyring ]]; then
    mkdir -m 0700 "$work/gnupg"
    keys=$(GNUPGHOME="$work/gnupg" gpg --batch --no-options --show-keys --with-colons "$keyring" 2>/dev/null || true)
    if ! grep -q '^pub:' <<< "$keys" || grep -q '^sec:' <<< "$keys" || grep -q -- '-----BEGIN PGP' "$keyring"; then
        echo "make_deb: $keyring is not an OpenPGP public keyring (gpg --export KEY)" >&2
        exit 2
    fi
fi

# The files, laid out as installed.
DESTDIR="$root" cmake --install "$build" --prefix /usr --component common >/dev/null
install -D -m 0755 "$executable" "$root/usr/bin/$package"

# What dh_strip does: no debugging symbols, comments or notes in shipped binaries.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/$package"
find "$root/usr/lib" -name '*.so' -type f -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +
# A module is loaded, never run.
find "$root/usr/lib" -name '*.so' -type f -exec chmod 0644 {} +
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

# The source control file, the changelog and the copyright file, filled in.
mkdir -p "$work/debian" "$root/usr/share/doc/$package"
fill() {
    sed -e "s|@MAINTAINER@|$maintainer|g" -e "s|@HOMEPAGE@|$homepage|g" "$1"
}
fill "$here/control" > "$work/debian/control"
fill "$here/copyright" > "$root/usr/share/doc/$package/copyright"
upstream=${version%-*}
date=$(LC_ALL=C date -u -R -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")
cat > "$work/debian/changelog" <<CHANGELOG
$package ($version) stable; urgency=medium

  * Release ${upstream//\~/-} of the Tandrel desktop client.

 -- $maintainer  $date
CHANGELOG
gzip -9n -c "$work/debian/changelog" > "$root/usr/share/doc/$package/changelog.Debian.gz"
install -D -m 0644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/$package"

# The release's apt repository, and the keys it is signed with.
conffiles=()
if [[ -n $repository ]]; then
    keyring_path=/etc/apt/keyrings/$package-archive-keyring.gpg
    source_path=/etc/apt/sources.list.d/$package.sources
    install -D -m 0644 "$keyring" "$root$keyring_path"
    mkdir -p "$root$(dirname "$source_path")"
    cat > "$root$source_path" <<SOURCE
# Tandrel Desktop's own package repository: later releases of the package
# arrive from here with the system's other updates. Installed by the package
# tandrel-desktop, and removed when it is purged.
Types: deb
URIs: $repository
Suites: stable
Components: main
Architectures: $(dpkg --print-architecture)
Signed-By: $keyring_path
SOURCE
    chmod 0644 "$root$source_path"
    conffiles=("$keyring_path" "$source_path")
fi

# The libraries the binaries load, as package dependencies, then the control file.
(
    cd "$work"
    mapfile -t binaries < <(find root/usr/bin root/usr/lib -type f \( -perm -u+x -o -name '*.so' \))
    dpkg-shlibdeps -Tdebian/substvars "${binaries[@]}" 2> >(grep -v 'binaries to analyze should already be installed' >&2 || true)
    mkdir -p root/DEBIAN
    dpkg-gencontrol -p"$package" -Proot -Tdebian/substvars -fdebian/files
)
# Conffiles are not in md5sums: dpkg keeps their sums itself.
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
if ((${#conffiles[@]})); then
    printf '%s\n' "${conffiles[@]}" > "$root/DEBIAN/conffiles"
    chmod 0644 "$root/DEBIAN/conffiles"
fi
find "$root" -type d -exec chmod 0755 {} +

# Written beside it and renamed into place, so a package that is there is whole.
mkdir -p "$(dirname "$output")"
dpkg-deb --root-owner-group -Zxz --build "$root" "$output.partial" >/dev/null
mv "$output.partial" "$output"
echo "$output"
