#!/usr/bin/env bash
# What the tray icon adds to the app process's PSS: runs bench/tray/tray_pss
# several times, each in a session of its own (home, display, D-Bus), and prints each
# run and the median. Goal: at most 2 MB (2048 kB).
#
#   bench/tray/measure.sh [--smoke] [build-dir] [runs]
#
# --smoke (the test command's run): one run; it shows that the benchmark still
# runs, and measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
smoke=
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
fi
build=${1:-$root/build/release}
runs=${2:-5}
[[ -z $smoke ]] || runs=1
probe=$build/bench/tray/tray_pss
[[ -x $probe ]] || { echo "missing $probe (build first: tools/build.sh build/release)"; exit 1; }

values=()
for ((i = 1; i <= runs; i++)); do
    line=$("$root/tests/support/in_gui_session.sh" "$probe" 2>/dev/null | grep '^tray_pss_kb=' || true)
    [[ -n $line ]] || { echo "run $i: the probe printed nothing"; exit 1; }
    echo "run $i: $line"
    values+=("${line#tray_pss_kb=}")
done
median=$(printf '%s\n' "${values[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo
echo "tray PSS added, median of $runs runs: ${median} kB (goal: <= 2048 kB)"
