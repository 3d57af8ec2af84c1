#!/usr/bin/env bash
# Update pipeline against the standard tools, on a 200 MB package served over
# HTTPS from 127.0.0.1:
#
#   bench/updater/compare.sh [--smoke] [BUILD_DIR] [SIZE_MB]
#
# The updater (check, download, verify, install; bench/updater/update_pipeline)
# is compared in the same run with curl to a file, `minisign -V` and `tar xzf`
# into a folder. Goals: total time no more than the tools' pipeline, and peak
# memory no more than the package size plus 64 MB. Prints the ratios.
#
# --smoke (the test command's run): a 1 MB package, and the driver as built
# (the run builds nothing); it shows that the benchmark still runs, and
# measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
smoke=
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
fi
build=${1:-build/release}
size_mb=${2:-200}
[[ -z $smoke ]] || size_mb=1
[[ $build = /* ]] || build="$root/$build"
[[ -n $smoke ]] || cmake --build "$build" --target update_pipeline >/dev/null
driver="$build/bench/updater/update_pipeline"
[[ -x $driver ]] || { echo "missing $driver (build first: tools/build.sh build/release)"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A release whose folder holds incompressible data, so the package is about SIZE_MB.
"$root/tests/support/make_test_ca.sh" "$work"
minisign -G -W -p "$work/key.pub" -s "$work/key.key" >/dev/null
printf '#!/bin/sh\n' > "$work/binary"
"$root/tools/release/make_release.sh" --binary "$work/binary" 1.1.0 "$work/key.key" "$work/release" \
    "https://127.0.0.1:PORT" >/dev/null
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$work/release/tandrel-desktop-1.1.0/data.bin"
package="tandrel-desktop-1.1.0-linux-$(uname -m).tar.gz"
tar -C "$work/release" -czf "$work/release/$package" tandrel-desktop-1.1.0
rm -f "$work/release/$package.minisig"
minisign -S -s "$work/key.key" -m "$work/release/$package" -x "$work/release/$package.minisig" \
    -t "file:$package version:1.1.0" >/dev/null
package_bytes=$(stat -c %s "$work/release/$package")

python3 "$root/tests/support/https_server.py" --dir "$work/release" --cert "$work/server.pem" \
    --key "$work/server.key" --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(cat "$work/port")
signature=$(base64 -w0 "$work/release/$package.minisig")
cat > "$work/release/latest.json" <<JSON
{"version": "1.1.0", "platforms": {"linux-$(uname -m)-app":
  {"url": "https://127.0.0.1:$port/$package", "signature": "$signature"}}}
JSON
export SSL_CERT_FILE="$work/ca.pem"

now() { date +%s.%N; }
# Peak resident memory (KiB) of one command, by GNU time when it is there.
peak_of() {
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
        cat "$work/rss"
    else
        "$@" >/dev/null
        echo 0
    fi
}

# The standard tools.
mkdir -p "$work/tools_out"
sync
start=$(now)
rss_curl=$(peak_of curl -sS --cacert "$work/ca.pem" -o "$work/tools.tar.gz" "https://127.0.0.1:$port/$package")
rss_minisign=$(peak_of minisign -V -q -p "$work/key.pub" -x "$work/release/$package.minisig" -m "$work/tools.tar.gz")
rss_tar=$(peak_of tar -C "$work/tools_out" -xzf "$work/tools.tar.gz")
tools_time=$(echo "$(now) - $start" | bc -l)
tools_rss=$(printf '%s\n' "$rss_curl" "$rss_minisign" "$rss_tar" | sort -n | tail -1)

# The updater, over a 1.0.0 folder.
mkdir -p "$work/apps/tandrel-desktop"
printf 'tandrel-desktop 1.0.0\n' > "$work/apps/tandrel-desktop/.tandrel-app"
base64 -w0 "$work/key.pub" > "$work/pubkey.b64"
sync
start=$(now)
"$driver" "https://127.0.0.1:$port/latest.json" "$work/pubkey.b64" "$work/apps/tandrel-desktop" > "$work/driver.out"
updater_time=$(echo "$(now) - $start" | bc -l)
updater_rss=$(awk '/peak_rss_kib/ {print $2}' "$work/driver.out")
grep -q 'tandrel-desktop 1.1.0' "$work/apps/tandrel-desktop/.tandrel-app"

cat "$work/driver.out"
printf 'package: %d bytes\n' "$package_bytes"
printf 'tools (curl + minisign -V + tar xzf): %.3f s, peak %d KiB\n' "$tools_time" "$tools_rss"
printf 'updater (check + download + verify + install): %.3f s, peak %d KiB\n' "$updater_time" "$updater_rss"
printf 'time ratio (updater / tools): %.2f (goal <= 1.00)\n' "$(echo "$updater_time / $tools_time" | bc -l)"
memory_goal_kib=$(( package_bytes / 1024 + 64 * 1024 ))
printf 'memory ratio (peak / (package + 64 MiB)): %.2f (goal <= 1.00)\n' "$(echo "$updater_rss / $memory_goal_kib" | bc -l)"
