#!/usr/bin/env bash
# Makes a Linux release of the application:
#
#   tools/release/make_release.sh [--binary FILE] VERSION SECRET_KEY OUTPUT_DIR BASE_URL
#
# Builds the application with that version (or takes the built executable given
# with --binary), lays out the application folder tandrel-desktop-VERSION/ (the
# executable, the page bridge's web-extensions/ and the root installer
# libexec/tandrel-desktop-install found beside it, the marker file .tandrel-app
# that lets the updater replace the folder, and install-desktop-entry.sh with
# the desktop entry, icons and polkit action under share/, which registers the
# folder's executable for the current user; the tray's symbolic icon is there
# too), packs it as
# tandrel-desktop-VERSION-linux-x86_64.tar.gz, signs the package with
# `minisign -S` using SECRET_KEY, its trusted comment naming the version
# ("version:VERSION", which the updater checks against the manifest's), and
# writes latest.json, whose package URL is BASE_URL followed by the package's
# file name. Upload the package and latest.json to BASE_URL; the updater
# endpoint is BASE_URL/latest.json. A key without a password (minisign -G -W)
# signs without asking; otherwise minisign asks for the password.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
binary=""
if [[ ${1-} == --binary ]]; then
    binary=$(realpath "$2")
    shift 2
fi
if [[ $# -ne 4 ]]; then
    sed -n '2,4p' "$0" >&2
    exit 2
fi
version=$1 secret_key=$2 output=$3 base_url=${4%/}
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]*)?$ ]]; then
    echo "make_release: '$version' is not a version like 1.2.3" >&2
    exit 2
fi
case $(uname -m) in
    x86_64) arch=x86_64 ;;
    aarch64) arch=aarch64 ;;
    *) echo "make_release: unsupported architecture $(uname -m)" >&2; exit 2 ;;
esac

if [[ -z $binary ]]; then
    build="$root/build/release-$version"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_VERSION="$version" \
        -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target tandrel-desktop tandrel-desktop-install
    binary="$build/desktop/tandrel-desktop"
fi

mkdir -p "$output"
output=$(realpath "$output")
folder_name="tandrel-desktop-$version"
package_name="$folder_name-linux-$arch.tar.gz"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# The application folder. The marker names the version, which also lets a
# person see which release a folder holds.
mkdir "$staging/$folder_name"
install -m 0755 "$binary" "$staging/$folder_name/tandrel-desktop"
# The web-process module of the page bridge, which the app looks for beside itself.
if [[ -d "$(dirname "$binary")/web-extensions" ]]; then
    mkdir "$staging/$folder_name/web-extensions"
    install -m 0644 "$(dirname "$binary")"/web-extensions/*.so "$staging/$folder_name/web-extensions/"
fi
# The root installer that replaces a folder only root may change, built with
# the same update key as the executable.
helper="$(dirname "$binary")/libexec/tandrel-desktop-install"
if [[ -x $helper ]]; then
    install -D -m 0755 "$helper" "$staging/$folder_name/libexec/tandrel-desktop-install"
else
    echo "make_release: no $helper; this release cannot update a folder only root may change" >&2
fi
printf 'tandrel-desktop %s\n' "$version" > "$staging/$folder_name/.tandrel-app"
chmod 0644 "$staging/$folder_name/.tandrel-app"
# The desktop entry and icons, and the step that registers them for the user.
share="$staging/$folder_name/share"
mkdir -p "$share/applications"
cmake -DCONFIG="$root/desktop/tandrel.conf.json.in" -DOUTPUT_DIR="$share/applications" \
    -P "$root/desktop/linux/desktop_files.cmake"
rm -f "$share/applications"/*.metainfo.xml
identifier=$(basename "$share/applications"/*.desktop .desktop)
for icon in 32x32.png:32x32 128x128.png:128x128 128x128@2x.png:256x256; do
    install -D -m 0644 "$root/desktop/icons/${icon%%:*}" "$share/icons/hicolor/${icon#*:}/apps/$identifier.png"
done
# The polkit action, which the step fills in with the folder's own path when run as root.
install -D -m 0644 "$root/desktop/updater/install_helper/com.tandrel.desktop.install-update.policy.in" \
    "$share/polkit-1/actions/com.tandrel.desktop.install-update.policy.in"
# The tray's symbolic icon, which the app names to status areas from share/icons.
install -D -m 0644 "$root/desktop/icons/tray-symbolic.svg" "$share/icons/hicolor/symbolic/apps/$identifier-symbolic.svg"
install -m 0755 "$root/desktop/linux/install-desktop-entry.sh" "$staging/$folder_name/install-desktop-entry.sh"
chmod 0755 "$staging/$folder_name"

tar --owner=0 --group=0 --numeric-owner -C "$staging" -czf "$output/$package_name" "$folder_name"
rm -f "$output/$package_name.minisig"
# The version in the signed comment binds the package to it: an older signed
# package cannot be offered as this release.
minisign -S -s "$secret_key" -m "$output/$package_name" -x "$output/$package_name.minisig" \
    -t "timestamp:$(date +%s) file:$package_name version:$version" >/dev/null

pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
signature=$(base64 -w0 "$output/$package_name.minisig")
cat > "$output/latest.json" <<JSON
{
  "version": "$version",
  "pub_date": "$pub_date",
  "platforms": {
    "linux-$arch-app": {
      "url": "$base_url/$package_name",
      "signature": "$signature"
    }
  }
}
JSON
# The unpacked folder too, for installing a first copy by hand.
rm -rf "${output:?}/$folder_name"
cp -a "$staging/$folder_name" "$output/$folder_name"
echo "$output/$package_name"
